#pragma once
// One connection to the class server's database, SQLite or PostgreSQL, as
// the store uses it: prepared statements with bound parameters (`?` in the
// SQL, never a value written into it), rows read column by column, and
// transactions. The store's SQL is written once for both; the few words the
// two databases spell differently are written as {words} and spelt by
// Spell().
#include <memory>
#include <stdexcept>
#include <string>

namespace rs {

// The database failed. CannotWrite(): it cannot store now (disk full,
// read-only, locked too long, an I/O error, the database out of reach), and
// may again later. Retry(): the transaction lost a race with another
// server's and may simply run again.
class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& what, bool cannotWrite, bool retry = false)
      : std::runtime_error(what), cannotWrite_(cannotWrite), retry_(retry) {}
  bool CannotWrite() const { return cannotWrite_; }
  bool Retry() const { return retry_; }

 private:
  bool cannotWrite_;
  bool retry_;
};

enum class SqlDialect { kSqlite, kPostgres };

// The SQL for the dialect: {key} (a table's own id, given by the database),
// {bytes} (bytes kept as they are), {int} (a 64-bit integer), {rowid} (the
// order rows came in, where the table has no id of its own) and {lock} (the
// rows read are locked against other servers until the transaction ends).
std::string Spell(SqlDialect dialect, const std::string& sql);

// Whether `location` names a PostgreSQL database (postgresql://...).
bool IsPostgresUrl(const std::string& location);
// The location as it may be shown: a password in it is left out.
std::string ShownLocation(const std::string& location);

class SqlCursor {
 public:
  virtual ~SqlCursor() = default;
  virtual void Bind(int i, long long v) = 0;
  virtual void Bind(int i, const std::string& text) = 0;
  virtual void BindBytes(int i, const std::string& bytes) = 0;
  virtual void BindNull(int i) = 0;
  // Runs the statement at the first call; true while there is a row.
  virtual bool Step() = 0;
  virtual long long Int(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  // Ready for the next use: the rows and the parameters are let go.
  virtual void Reset() = 0;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual SqlDialect Dialect() const = 0;
  // A statement run to its end, without parameters.
  virtual void Exec(const std::string& sql) = 0;
  // The prepared statement for the store's `sql` (spelt for this database
  // here), kept for the connection's life.
  virtual SqlCursor& Prepare(const std::string& sql) = 0;
  // Rows the last statement changed.
  virtual long long Changes() const = 0;
  // BEGIN: the transaction that keeps the store's changes apart.
  virtual void Begin() = 0;
  // Never throws: after a failure, a broken connection is simply let go.
  virtual void Rollback() noexcept = 0;
  // The connection was lost: it is not used again.
  virtual bool Broken() const = 0;

  // A statement of the store, spelt for this connection's database and
  // reset when it goes out of scope.
  class Statement {
   public:
    Statement(SqlConnection& c, const char* sql) : s_(c.Prepare(sql)) {}
    ~Statement() { s_.Reset(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Bind(int i, long long v) {
      s_.Bind(i, v);
      return *this;
    }
    Statement& Bind(int i, const std::string& v) {
      s_.Bind(i, v);
      return *this;
    }
    Statement& BindNull(int i) {
      s_.BindNull(i);
      return *this;
    }
    Statement& BindBytes(int i, const std::string& v) {
      s_.BindBytes(i, v);
      return *this;
    }
    bool Step() { return s_.Step(); }
    long long Int(int column) const { return s_.Int(column); }
    std::string Text(int column) const { return s_.Text(column); }

   private:
    SqlCursor& s_;
  };

  // BEGIN ... COMMIT, rolled back when left without Commit.
  class Transaction {
   public:
    explicit Transaction(SqlConnection& c) : c_(c) { c_.Begin(); }
    ~Transaction() {
      if (open_) c_.Rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      c_.Exec("COMMIT");
      open_ = false;
    }

   private:
    SqlConnection& c_;
    bool open_ = true;
  };
};

// Opens the SQLite database at `path` (made when missing). Throws StoreError.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);
// Connects to the PostgreSQL database at `url` (postgresql://...), giving
// up after two seconds. Throws StoreError.
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url);

}  // namespace rs
