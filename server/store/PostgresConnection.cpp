// The store's connection to a PostgreSQL database through libpq. Its
// transactions are READ COMMITTED; the store's SQL keeps servers that
// share the database apart with row locks ({lock}), conditional inserts
// and its version checks. A lost connection is told as "cannot write"
// (the devices send again later) and is never used again.
#include <arpa/inet.h>
#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "server/store/SqlConnection.h"

namespace rs {

namespace {

// The type ids of the number columns the store reads (text and bytes come
// as they are).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23;

std::string FirstLine(const char* text) {
  std::string s = text ? text : "";
  const std::size_t end = s.find('\n');
  if (end != std::string::npos) s.resize(end);
  return s;
}

// `?` as PostgreSQL numbers its parameters: $1, $2, ... (the store's SQL
// has no `?` inside a quoted text).
std::string NumberParameters(const std::string& sql) {
  std::string out;
  int n = 0;
  for (char c : sql) {
    // "a = ? AND b = ?" becomes "a = $1 AND b = $2". The count starts at 1, the same numbering as
    // the `i` of Bind.
    if (c == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

class PostgresConnection;

// One prepared statement with its parameters and its whole result. Binding only stores values
// here; the first Step sends them together, and later Steps move `row_` through rows already
// fetched. Int and Text need a Step that returned true.
class PostgresCursor final : public SqlCursor {
 public:
  PostgresCursor(PostgresConnection& c, std::string name, int parameters)
      : c_(c), name_(std::move(name)), values_(static_cast<std::size_t>(parameters)) {}
  ~PostgresCursor() override { PQclear(result_); }
  // Sent as text (format 0). No parameter type is declared, so the server picks one from the SQL
  // and parses the digits as that type, whatever its width.
  void Bind(int i, long long v) override { Set(i, std::to_string(v), 0); }
  void Bind(int i, const std::string& v) override { Set(i, v, 1); }
  void BindBytes(int i, const std::string& v) override { Set(i, v, 1); }
  void BindNull(int i) override { values_.at(static_cast<std::size_t>(i - 1)).reset(); }
  bool Step() override;
  long long Int(int column) const override {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* p = PQgetvalue(result_, row_, column);
    // Step asks for binary results, so numbers come in network byte order and in the width of the
    // column's own type. A SQL NULL has already given 0.
    switch (PQftype(result_, column)) {
      case kInt8: {
        std::uint64_t v = 0;
        // Takes the highest byte first: the bytes 0 0 0 0 0 0 1 2 give 1 * 256 + 2 = 258.
        for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
        return static_cast<long long>(v);
      }
      case kInt4: {
        std::uint32_t v = 0;
        std::memcpy(&v, p, 4);
        // Goes through int32_t so that the sign survives the widening: FF FF FF FE is -2, not
        // 4294967294.
        return static_cast<std::int32_t>(ntohl(v));
      }
      case kInt2: {
        std::uint16_t v = 0;
        std::memcpy(&v, p, 2);
        return static_cast<std::int16_t>(ntohs(v));
      }
      case kBool: return p[0] != 0;
      default: return std::strtoll(std::string(p, static_cast<std::size_t>(PQgetlength(result_, row_, column))).c_str(), nullptr, 10);
    }
  }
  std::string Text(int column) const override {
    if (PQgetisnull(result_, row_, column)) return "";
    return std::string(PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  void Reset() override {
    PQclear(result_);
    result_ = nullptr;
    for (auto& v : values_) v.reset();
    run_ = false;
  }

 private:
  void Set(int i, std::string v, int format) {
    // Parameters count from 1, slots from 0. at() throws for an index outside the statement, which
    // also keeps the unchecked access to formats_ below in range.
    auto& slot = values_.at(static_cast<std::size_t>(i - 1));
    slot = std::move(v);
    if (formats_.size() < values_.size()) formats_.resize(values_.size(), 0);
    formats_[static_cast<std::size_t>(i - 1)] = format;
  }
  PostgresConnection& c_;
  std::string name_;
  std::vector<std::optional<std::string>> values_;
  std::vector<int> formats_;
  PGresult* result_ = nullptr;
  bool run_ = false;
  int row_ = -1;
};

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) : shown_(ShownLocation(url)) {
    // The URL's own settings win over these (they come after them).
    const char* keys[] = {"connect_timeout", "tcp_user_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"2", "2000", "readsprint-server", url.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (conn_ == nullptr) throw StoreError(shown_ + ": out of memory", true);
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = FirstLine(PQerrorMessage(conn_));
      PQfinish(conn_);
      conn_ = nullptr;
      throw StoreError("the server's database cannot be reached (" + shown_ + ": " + why + ")", true);
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // A lock or a statement that waits too long is answered as busy, as
    // SQLite's busy timeout does.
    Exec("SET lock_timeout = '5s'; SET statement_timeout = '30s'; SET client_min_messages = warning");
  }
  ~PostgresConnection() override {
    statements_.clear();
    PQfinish(conn_);
  }

  SqlDialect Dialect() const override { return SqlDialect::kPostgres; }

  // Sorts a failure by its SQLSTATE and throws in every case. The message comes from the result,
  // or from the connection when the result has none.
  [[noreturn]] void Fail(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    std::string detail = FirstLine(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    if (detail.empty()) detail = FirstLine(PQerrorMessage(conn_));
    // Tested first, since a lost connection may leave no SQLSTATE. Class 08 is connection
    // exceptions; 57P covers states such as a server shutting down. broken_ is never cleared, so
    // Rollback sends nothing from then on.
    if (PQstatus(conn_) != CONNECTION_OK || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0) {
      broken_ = true;
      throw StoreError("the server's database cannot be reached (" + detail + ")", true);
    }
    // 40001 is a serialization failure and 40P01 a deadlock. The server has aborted the
    // transaction, so the whole of it must run again, not just the last statement.
    if (code == "40001" || code == "40P01")
      throw StoreError("the server's database met another server's change (" + detail + ")", true, true);
    if (code == "55P03" || code == "57014")
      throw StoreError("the server's database stayed busy too long (" + detail + ")", true);
    if (code.rfind("53", 0) == 0) throw StoreError("the server's database is full (" + detail + ")", true);
    if (code == "25006") throw StoreError("the server's database is read-only (" + detail + ")", true);
    throw StoreError("the server's database fails (" + detail + ")", false);
  }

  // `sql` may hold several statements separated by semicolons. PQexec returns the result of the
  // last one run, so changes_ tells of that one alone.
  void Exec(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      Held held(r);
      Fail(r);
    }
    changes_ = std::atoll(PQcmdTuples(r));
    PQclear(r);
  }

  // The key is the store's text before spelling. The map holds pointers, so the reference stays
  // valid as the map grows. The same text gives the same cursor, so two uses must not overlap: the
  // Reset of one would drop the other's rows and parameters.
  SqlCursor& Prepare(const std::string& sql) override {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      const std::string spelt = Spell(SqlDialect::kPostgres, sql);
      int parameters = 0;
      for (char c : spelt) parameters += c == '?';
      // Entries are not removed while the connection is in use, so the size gives an unused name:
      // s1, s2, s3. A failed prepare adds no entry and its name is taken again.
      const std::string name = "s" + std::to_string(statements_.size() + 1);
      PGresult* r = PQprepare(conn_, name.c_str(), NumberParameters(spelt).c_str(), 0, nullptr);
      Held held(r);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r);
      it = statements_.emplace(sql, std::make_unique<PostgresCursor>(*this, name, parameters)).first;
    }
    return *it->second;
  }

  long long Changes() const override { return changes_; }
  void Begin() override { Exec("BEGIN"); }
  void Rollback() noexcept override {
    if (broken_) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  // Also asks libpq, which may have noticed a loss that no call of Fail has recorded.
  bool Broken() const override { return broken_ || PQstatus(conn_) != CONNECTION_OK; }

  PGconn* conn() { return conn_; }
  void SetChanges(long long n) { changes_ = n; }

 private:
  // A result freed when it goes out of scope, also when Fail throws.
  struct Held {
    explicit Held(PGresult* r) : r_(r) {}
    ~Held() { PQclear(r_); }
    PGresult* r_;
  };

  std::string shown_;
  PGconn* conn_ = nullptr;
  bool broken_ = false;
  long long changes_ = 0;
  std::unordered_map<std::string, std::unique_ptr<PostgresCursor>> statements_;
};

bool PostgresCursor::Step() {
  if (!run_) {
    run_ = true;
    const int n = static_cast<int>(values_.size());
    std::vector<const char*> values(values_.size());
    std::vector<int> lengths(values_.size());
    formats_.resize(values_.size(), 0);
    for (std::size_t i = 0; i < values_.size(); ++i) {
      // A null pointer means SQL NULL, so a parameter that was not bound goes as NULL, while an
      // empty string has a non-null data() and stays an empty string. The pointers look into
      // values_, which must not change during the call.
      values[i] = values_[i] ? values_[i]->data() : nullptr;
      lengths[i] = values_[i] ? static_cast<int>(values_[i]->size()) : 0;
    }
    result_ = PQexecPrepared(c_.conn(), name_.c_str(), n, values.data(), lengths.data(), formats_.data(), 1);
    const ExecStatusType status = PQresultStatus(result_);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) c_.Fail(result_);
    c_.SetChanges(std::atoll(PQcmdTuples(result_)));
    row_ = -1;
  }
  // row_ starts at -1, so with two rows the calls test 0 < 2, 1 < 2 and then 2 < 2, which ends the
  // reading. A command without rows has no tuples and gives false at once.
  return ++row_ < PQntuples(result_);
}

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) { return std::make_unique<PostgresConnection>(url); }

}  // namespace rs
