// The store's connection to a SQLite database: WAL, written through to the
// disk at each commit, and a writer that waits up to five seconds for
// another program's.
#include <sqlite3.h>

#include <unordered_map>

#include "server/store/SqlConnection.h"

namespace rs {

namespace {

// Why a failed call failed, for the one line of the answer and the log.
std::string Reason(int code) {
  // The low byte is the primary code and the higher bits only refine it: SQLITE_IOERR_WRITE is 778
  // = 3 * 256 + 10, and 778 & 0xff is 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_FULL: return "the server's disk is full";
    case SQLITE_READONLY: return "the server's database is read-only";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "the server's database stayed busy too long";
    case SQLITE_IOERR: return "the server's disk cannot be written";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return "the server's database cannot be opened";
    default: return std::string("the server's database fails (") + sqlite3_errstr(code) + ")";
  }
}

// Looks at the same low byte as Reason. True marks a failure that may pass, so the work can be
// tried again later; a code not listed, such as a constraint violation, gives false.
bool CannotWrite(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return true;
    default: return false;
  }
}

class SqliteConnection;

// Owns one compiled statement. SQLite produces a row at each Step, so Int and Text read the row it
// stands on, which the next Step or Reset takes away.
class SqliteCursor final : public SqlCursor {
 public:
  SqliteCursor(SqliteConnection& c, sqlite3_stmt* s) : c_(c), s_(s) {}
  ~SqliteCursor() override { sqlite3_finalize(s_); }
  void Bind(int i, long long v) override { Check(sqlite3_bind_int64(s_, i, v)); }
  void Bind(int i, const std::string& v) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, as `v` may be gone before Step
    // runs.
    Check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void BindBytes(int i, const std::string& v) override {
    Check(sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void BindNull(int i) override { Check(sqlite3_bind_null(s_, i)); }
  bool Step() override;
  long long Int(int column) const override { return sqlite3_column_int64(s_, column); }
  std::string Text(int column) const override {
    // Reading as a blob gives text unchanged too, zero bytes included. SQL NULL and an empty blob
    // both come as a null pointer and so as "".
    const void* p = sqlite3_column_blob(s_, column);
    const int n = sqlite3_column_bytes(s_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
  }
  void Reset() override {
    // The return code is ignored because it only repeats the failure of the last step, which Step
    // has thrown already. sqlite3_reset keeps the bindings, so they are cleared separately.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

 private:
  void Check(int rc);
  SqliteConnection& c_;
  sqlite3_stmt* s_;
};

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must
    // not use it or its statements at once.
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually gives a handle even when opening fails, and the message must be read from
      // it before it is closed. Without a handle the text comes from the code, and closing null
      // does nothing.
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError(path + ": " + why, CannotWrite(rc));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override {
    // sqlite3_close refuses while a statement is not finalized, so the cursors go first; left to
    // itself, the member would be destroyed only after this body.
    statements_.clear();
    sqlite3_close(db_);
  }

  [[noreturn]] void Fail(int rc) const {
    std::string detail = sqlite3_errmsg(db_);
    throw StoreError(Reason(rc) + " (" + detail + ")", CannotWrite(rc));
  }

  SqlDialect Dialect() const override { return SqlDialect::kSqlite; }

  void Exec(const std::string& sql) override {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) Fail(rc);
  }

  SqlCursor& Prepare(const std::string& sql) override {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      sqlite3_stmt* s = nullptr;
      const std::string spelt = Spell(SqlDialect::kSqlite, sql);
      const int rc = sqlite3_prepare_v3(db_, spelt.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
      if (rc != SQLITE_OK) Fail(rc);
      it = statements_.emplace(sql, std::make_unique<SqliteCursor>(*this, s)).first;
    }
    return *it->second;
  }

  // Counts the rows of the last INSERT, UPDATE or DELETE; a SELECT leaves the number as it was.
  long long Changes() const override { return sqlite3_changes64(db_); }
  // Writers take their turns at BEGIN, so that a transaction that read
  // never finds, when it writes, that another one wrote meanwhile.
  void Begin() override { Exec("BEGIN IMMEDIATE"); }
  // After some errors, a full disk for one, SQLite may have rolled back by itself. ROLLBACK then
  // fails, and that is ignored.
  void Rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  bool Broken() const override { return false; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteCursor>> statements_;
};

bool SqliteCursor::Step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  c_.Fail(rc);
}

void SqliteCursor::Check(int rc) {
  if (rc != SQLITE_OK) c_.Fail(rc);
}

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace rs
