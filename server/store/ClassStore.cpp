#include "server/store/ClassStore.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <exception>
#include <set>
#include <utility>
#include <unordered_map>

#include "console/Utf8.h"

namespace rs {

namespace {

// Why a failed call failed, for the one line of the answer and the log.
std::string Reason(int code) {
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

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::gmtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return text;
}

const char kTable[] = "HIGH.DAT";

}  // namespace

// One connection to the database, with its prepared statements. Used by
// one thread at a time (the store lends them out).
class ClassStore::Connection {
 public:
  explicit Connection(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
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
  ~Connection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  [[noreturn]] void Fail(int rc) const {
    std::string detail = sqlite3_errmsg(db_);
    throw StoreError(Reason(rc) + " (" + detail + ")", CannotWrite(rc));
  }

  // A statement run to its end, without parameters.
  void Exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) Fail(rc);
  }

  // A prepared statement, kept for the connection's life; parameters are
  // always bound, never written into the SQL.
  class Statement {
   public:
    Statement(Connection& c, const char* sql) : c_(c) {
      auto it = c.statements_.find(sql);
      if (it == c.statements_.end()) {
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare_v3(c.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) c.Fail(rc);
        it = c.statements_.emplace(sql, s).first;
      }
      s_ = it->second;
    }
    ~Statement() {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
    Statement& Bind(int i, long long v) {
      Check(sqlite3_bind_int64(s_, i, v));
      return *this;
    }
    Statement& Bind(int i, const std::string& v) {
      Check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
      return *this;
    }
    Statement& BindNull(int i) {
      Check(sqlite3_bind_null(s_, i));
      return *this;
    }
    Statement& BindBytes(int i, const std::string& v) {
      Check(sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
      return *this;
    }
    // True while there is a row.
    bool Step() {
      const int rc = sqlite3_step(s_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      c_.Fail(rc);
    }
    long long Int(int column) const { return sqlite3_column_int64(s_, column); }
    std::string Text(int column) const {
      const void* p = sqlite3_column_blob(s_, column);
      const int n = sqlite3_column_bytes(s_, column);
      return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

   private:
    void Check(int rc) {
      if (rc != SQLITE_OK) c_.Fail(rc);
    }
    Connection& c_;
    sqlite3_stmt* s_ = nullptr;
  };

  // BEGIN IMMEDIATE ... COMMIT, rolled back when left without Commit.
  class Transaction {
   public:
    explicit Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      if (open_) sqlite3_exec(c_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      c_.Exec("COMMIT");
      open_ = false;
    }

   private:
    Connection& c_;
    bool open_ = true;
  };

  long long Changes() const { return sqlite3_changes64(db_); }
  long long LastRow() const { return sqlite3_last_insert_rowid(db_); }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// A connection lent for one call, given back after it.
class ClassStore::Lease {
 public:
  explicit Lease(ClassStore& store) : store_(store) {
    {
      std::lock_guard lock(store_.mutex_);
      if (!store_.idle_.empty()) {
        c_ = std::move(store_.idle_.back());
        store_.idle_.pop_back();
      }
    }
    if (!c_) c_ = store_.Open();
  }
  ~Lease() {
    std::lock_guard lock(store_.mutex_);
    store_.idle_.push_back(std::move(c_));
  }
  Connection& operator*() { return *c_; }

 private:
  ClassStore& store_;
  std::unique_ptr<Connection> c_;
};

namespace {

// The layout's first version.
const char* const kVersion1[] = {
    "CREATE TABLE classes ("
    " id INTEGER PRIMARY KEY,"
    " code TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL UNIQUE,"
    " created TEXT NOT NULL)",
    // HIGH.DAT (with its version) and a class's own content files.
    "CREATE TABLE class_files ("
    " class INTEGER NOT NULL REFERENCES classes(id),"
    " name TEXT NOT NULL,"
    " bytes BLOB NOT NULL,"
    " version INTEGER NOT NULL,"
    " PRIMARY KEY (class, name))",
    // Each save of a table by its id, and the version it made.
    "CREATE TABLE saves ("
    " class INTEGER NOT NULL REFERENCES classes(id),"
    " save_id TEXT NOT NULL,"
    " version INTEGER NOT NULL,"
    " PRIMARY KEY (class, save_id))",
    // The game log: `position` keeps the order the lines came in.
    "CREATE TABLE games ("
    " position INTEGER PRIMARY KEY,"
    " class INTEGER NOT NULL REFERENCES classes(id),"
    " game_id TEXT NOT NULL,"
    " line BLOB NOT NULL,"
    " received TEXT NOT NULL,"
    " UNIQUE (class, game_id))",
};

// Version 2: teachers with their password hashes, their sessions (by the
// hash of the session's id), the failed logins of each name, and the
// teacher of each class.
const char* const kVersion2[] = {
    "CREATE TABLE teachers ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL UNIQUE,"
    " hash TEXT NOT NULL,"
    " created TEXT NOT NULL)",
    "CREATE TABLE sessions ("
    " id_hash TEXT PRIMARY KEY,"
    " teacher INTEGER NOT NULL REFERENCES teachers(id),"
    " form_token TEXT NOT NULL,"
    " expires INTEGER NOT NULL)",
    "CREATE TABLE login_failures ("
    " name TEXT PRIMARY KEY,"
    " count INTEGER NOT NULL,"
    " since INTEGER NOT NULL,"
    " locked_until INTEGER NOT NULL)",
    "ALTER TABLE classes ADD COLUMN teacher INTEGER REFERENCES teachers(id)",
};

// Version 3: each game's missed sentences, its lines of MISSED.CSV
// together, by the game's id; beside them what the teachers' pages look
// up (the game's date and time, the child, its playing time), so that a
// page reads only the rows it shows.
const char* const kVersion3[] = {
    "CREATE TABLE missed ("
    " class INTEGER NOT NULL REFERENCES classes(id),"
    " game_id TEXT NOT NULL,"
    " lines BLOB NOT NULL,"
    " received TEXT NOT NULL,"
    " game_when TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " grade INTEGER NOT NULL,"
    " seconds INTEGER NOT NULL,"
    " PRIMARY KEY (class, game_id))",
    "CREATE INDEX missed_by_child ON missed (class, name, grade, game_when)",
};

}  // namespace

std::string ClassNameProblem(const std::string& name) {
  std::string_view rest = name;
  int count = 0;
  while (!rest.empty()) {
    const Utf8Char c = DecodeUtf8(rest);
    if (c.length == 0) return "the class's name is not UTF-8 text";
    if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F) || c.value == 0x2028 || c.value == 0x2029 ||
        (c.value >= 0x202A && c.value <= 0x202E) || (c.value >= 0x2066 && c.value <= 0x2069))
      return "the class's name holds a control character";
    rest.remove_prefix(c.length);
    ++count;
  }
  if (count == 0) return "the class's name is empty";
  if (count > 40) return "the class's name is longer than 40 characters";
  return "";
}

std::unique_ptr<ClassStore::Connection> ClassStore::Open() { return std::make_unique<Connection>(path_); }

// The steps from each version of the layout to the next: step i makes
// version i + 1 from version i. A later layout adds its step at the end.
void ClassStore::Migrate(Connection& db) {
  using Step = void (*)(Connection&);
  static const Step kSteps[] = {
      [](Connection& c) {
        for (const char* sql : kVersion1) c.Exec(sql);
      },
      [](Connection& c) {
        for (const char* sql : kVersion2) c.Exec(sql);
      },
      [](Connection& c) {
        for (const char* sql : kVersion3) c.Exec(sql);
      },
  };
  constexpr int kSteps_ = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);
  static_assert(kSteps_ == kSchemaVersion);

  Connection::Transaction t(db);
  long long version = 0;
  {
    Connection::Statement has(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='schema_version'");
    if (has.Step()) {
      Connection::Statement read(db, "SELECT version FROM schema_version");
      version = read.Step() ? read.Int(0) : 0;
    } else {
      db.Exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
    }
  }
  if (version > kSchemaVersion)
    throw StoreError(path_ + ": the database was made by a later readsprint-server (layout version " +
                         std::to_string(version) + ")",
                     false);
  if (version == kSchemaVersion) return;
  for (long long v = version; v < kSchemaVersion; ++v) kSteps[v](db);
  db.Exec("DELETE FROM schema_version");
  Connection::Statement set(db, "INSERT INTO schema_version (version) VALUES (?)");
  set.Bind(1, static_cast<long long>(kSchemaVersion)).Step();
  t.Commit();
}

ClassStore::ClassStore(std::string path) : path_(std::move(path)) {
  // Test hook: READSPRINT_SERVER_FAULT=kill-before-store or
  // kill-after-store makes the process kill itself (SIGKILL) at the next
  // store of a table or a log line, just before or just after its COMMIT,
  // so that the tests can end the server between a store and its answer.
  if (const char* fault = std::getenv("READSPRINT_SERVER_FAULT")) {
    if (std::strcmp(fault, "kill-before-store") == 0) fault_ = Fault::kKillBeforeStore;
    if (std::strcmp(fault, "kill-after-store") == 0) fault_ = Fault::kKillAfterStore;
  }
  std::unique_ptr<Connection> first = Open();
  Migrate(*first);
  idle_.push_back(std::move(first));
}

ClassStore::~ClassStore() = default;

std::optional<ClassStore::Class> ClassStore::FindClass(const std::string& code) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT id, code, name, created, ifnull(teacher, 0) FROM classes WHERE code = ?");
  s.Bind(1, code);
  if (!s.Step()) return std::nullopt;
  return Class{s.Int(0), s.Text(1), s.Text(2), s.Text(3), 0, s.Int(4)};
}

std::vector<ClassStore::Class> ClassStore::Classes() {
  Lease db(*this);
  Connection::Statement s(*db,
                          "SELECT id, code, name, created, (SELECT count(*) FROM games g WHERE g.class = c.id), "
                          "ifnull(teacher, 0) FROM classes c ORDER BY id");
  std::vector<Class> classes;
  while (s.Step()) classes.push_back(Class{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Int(5)});
  return classes;
}

std::optional<ClassStore::Class> ClassStore::AddClass(const std::string& name, const std::string& table,
                                                      const std::function<std::string()>& newCode,
                                                      long long teacher) {
  Lease db(*this);
  std::lock_guard turn(writing_);
  Connection::Transaction t(*db);
  {
    Connection::Statement taken(*db, "SELECT 1 FROM classes WHERE name = ?");
    if (taken.Bind(1, name).Step()) return std::nullopt;
  }
  std::string code;
  for (;;) {
    code = newCode();
    Connection::Statement taken(*db, "SELECT 1 FROM classes WHERE code = ?");
    if (!taken.Bind(1, code).Step()) break;
  }
  Class made{0, code, name, UtcNow(), 0, teacher};
  {
    Connection::Statement add(*db, "INSERT INTO classes (code, name, created, teacher) VALUES (?, ?, ?, ?)");
    add.Bind(1, code).Bind(2, name).Bind(3, made.created);
    if (teacher != 0) {
      add.Bind(4, teacher);
    } else {
      add.BindNull(4);
    }
    add.Step();
    made.id = (*db).LastRow();
  }
  {
    Connection::Statement file(*db, "INSERT INTO class_files (class, name, bytes, version) VALUES (?, ?, ?, 1)");
    file.Bind(1, made.id).Bind(2, std::string(kTable)).BindBytes(3, table).Step();
  }
  t.Commit();
  return made;
}

std::optional<ClassStore::File> ClassStore::ReadFile(long long classId, const std::string& name) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT bytes, version FROM class_files WHERE class = ? AND name = ?");
  s.Bind(1, classId).Bind(2, name);
  if (!s.Step()) return std::nullopt;
  return File{s.Text(0), s.Int(1)};
}

namespace {

void Die() {
  ::kill(::getpid(), SIGKILL);
  ::pause();
}

}  // namespace

// The server's changes are committed in groups: a change that comes while
// another group is being written waits, and goes into the next group with
// every other change that came meanwhile; each is answered once its group
// is on the disk. One write to the disk (and its wait) serves the group.
// The changes of a group run one after another in one transaction, each
// seeing the ones before it, as if they had come one by one.
struct ClassStore::Change {
  std::function<bool(Connection&)> work;  // true when it stored something
  std::exception_ptr error;
  bool done = false;
};

void ClassStore::Apply(const std::function<bool(Connection&)>& work) {
  Change change{work, nullptr, false};
  std::unique_lock lock(queue_mutex_);
  queue_.push_back(&change);
  while (!change.done) {
    if (writing_group_) {
      group_written_.wait(lock);
      continue;
    }
    // This thread writes the group that waits now, its own change in it.
    writing_group_ = true;
    std::vector<Change*> group;
    group.swap(queue_);
    lock.unlock();
    WriteGroup(group);
    lock.lock();
    for (Change* c : group) c->done = true;
    writing_group_ = false;
    group_written_.notify_all();
  }
  if (change.error) std::rethrow_exception(change.error);
}

void ClassStore::WriteGroup(const std::vector<Change*>& group) {
  try {
    Lease db(*this);
    std::lock_guard turn(writing_);
    Connection::Transaction t(*db);
    bool stored = false;
    for (Change* c : group) stored = c->work(*db) || stored;
    if (stored && fault_ == Fault::kKillBeforeStore) Die();
    t.Commit();
    if (stored && fault_ == Fault::kKillAfterStore) Die();
  } catch (...) {
    // Nothing of the group is stored: each change is told so.
    for (Change* c : group) c->error = std::current_exception();
  }
}

ClassStore::TableSave ClassStore::SaveTable(long long classId, long long against, const std::string& saveId,
                                            const std::string& bytes) {
  TableSave result;
  Apply([&](Connection& db) {
    {
      Connection::Statement seen(db, "SELECT version FROM saves WHERE class = ? AND save_id = ?");
      if (seen.Bind(1, classId).Bind(2, saveId).Step()) {
        result = TableSave{TableSave::kAlready, seen.Int(0)};
        return false;
      }
    }
    long long now = 0;
    {
      Connection::Statement current(db, "SELECT version FROM class_files WHERE class = ? AND name = ?");
      if (!current.Bind(1, classId).Bind(2, std::string(kTable)).Step())
        throw StoreError("the class has no HIGH.DAT", false);
      now = current.Int(0);
    }
    if (now != against) {
      result = TableSave{TableSave::kChanged, now};
      return false;
    }
    {
      Connection::Statement store(db, "UPDATE class_files SET bytes = ?, version = ? WHERE class = ? AND name = ?");
      store.BindBytes(1, bytes).Bind(2, now + 1).Bind(3, classId).Bind(4, std::string(kTable)).Step();
    }
    {
      Connection::Statement save(db, "INSERT INTO saves (class, save_id, version) VALUES (?, ?, ?)");
      save.Bind(1, classId).Bind(2, saveId).Bind(3, now + 1).Step();
    }
    result = TableSave{TableSave::kStored, now + 1};
    return true;
  });
  return result;
}

bool ClassStore::AddGame(long long classId, const std::string& gameId, const std::string& line) {
  bool added = false;
  Apply([&](Connection& db) {
    {
      Connection::Statement seen(db, "SELECT 1 FROM games WHERE class = ? AND game_id = ?");
      if (seen.Bind(1, classId).Bind(2, gameId).Step()) return false;
    }
    Connection::Statement add(db, "INSERT INTO games (class, game_id, line, received) VALUES (?, ?, ?, ?)");
    add.Bind(1, classId).Bind(2, gameId).BindBytes(3, line).Bind(4, UtcNow()).Step();
    added = true;
    return true;
  });
  return added;
}

std::vector<std::string> ClassStore::GameLines(long long classId) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT line FROM games WHERE class = ? ORDER BY position");
  s.Bind(1, classId);
  std::vector<std::string> lines;
  while (s.Step()) lines.push_back(s.Text(0));
  return lines;
}

void ClassStore::Write(const std::function<void(Connection&)>& work) {
  Lease db(*this);
  std::lock_guard turn(writing_);
  Connection::Transaction t(*db);
  work(*db);
  t.Commit();
}

// ---- Teachers, sessions, failed logins --------------------------------

std::optional<ClassStore::Teacher> ClassStore::AddTeacher(const std::string& name, const std::string& hash) {
  std::optional<Teacher> made;
  Write([&](Connection& db) {
    {
      Connection::Statement taken(db, "SELECT 1 FROM teachers WHERE name = ?");
      if (taken.Bind(1, name).Step()) return;
    }
    Teacher t{0, name, hash, UtcNow()};
    Connection::Statement add(db, "INSERT INTO teachers (name, hash, created) VALUES (?, ?, ?)");
    add.Bind(1, name).Bind(2, hash).Bind(3, t.created).Step();
    t.id = db.LastRow();
    made = t;
  });
  return made;
}

std::optional<ClassStore::Teacher> ClassStore::FindTeacher(const std::string& name) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT id, name, hash, created FROM teachers WHERE name = ?");
  if (!s.Bind(1, name).Step()) return std::nullopt;
  return Teacher{s.Int(0), s.Text(1), s.Text(2), s.Text(3)};
}

std::vector<ClassStore::Teacher> ClassStore::Teachers() {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT id, name, hash, created FROM teachers ORDER BY id");
  std::vector<Teacher> teachers;
  while (s.Step()) teachers.push_back(Teacher{s.Int(0), s.Text(1), s.Text(2), s.Text(3)});
  return teachers;
}

bool ClassStore::SetTeacherHash(const std::string& name, const std::string& hash) {
  bool changed = false;
  Write([&](Connection& db) {
    long long id = 0;
    {
      Connection::Statement find(db, "SELECT id FROM teachers WHERE name = ?");
      if (!find.Bind(1, name).Step()) return;
      id = find.Int(0);
    }
    {
      Connection::Statement set(db, "UPDATE teachers SET hash = ? WHERE id = ?");
      set.Bind(1, hash).Bind(2, id).Step();
    }
    Connection::Statement end(db, "DELETE FROM sessions WHERE teacher = ?");
    end.Bind(1, id).Step();
    changed = true;
  });
  return changed;
}

std::vector<ClassStore::Class> ClassStore::ClassesOf(long long teacher) {
  Lease db(*this);
  Connection::Statement s(*db,
                          "SELECT id, code, name, created, (SELECT count(*) FROM games g WHERE g.class = c.id), "
                          "teacher FROM classes c WHERE teacher = ? ORDER BY id");
  s.Bind(1, teacher);
  std::vector<Class> classes;
  while (s.Step()) classes.push_back(Class{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Int(5)});
  return classes;
}

bool ClassStore::GiveClass(long long classId, long long teacher) {
  bool given = false;
  Write([&](Connection& db) {
    Connection::Statement give(db, "UPDATE classes SET teacher = ? WHERE id = ?");
    give.Bind(1, teacher).Bind(2, classId).Step();
    given = db.Changes() == 1;
  });
  return given;
}

void ClassStore::AddSession(const std::string& idHash, long long teacher, const std::string& formToken,
                            long long expires, long long now) {
  Write([&](Connection& db) {
    {
      Connection::Statement sweep(db, "DELETE FROM sessions WHERE expires <= ?");
      sweep.Bind(1, now).Step();
    }
    Connection::Statement add(db, "INSERT INTO sessions (id_hash, teacher, form_token, expires) VALUES (?, ?, ?, ?)");
    add.Bind(1, idHash).Bind(2, teacher).Bind(3, formToken).Bind(4, expires).Step();
  });
}

std::optional<ClassStore::Session> ClassStore::FindSession(const std::string& idHash, long long now) {
  Lease db(*this);
  Connection::Statement s(*db,
                          "SELECT s.teacher, t.name, s.form_token, s.expires FROM sessions s "
                          "JOIN teachers t ON t.id = s.teacher WHERE s.id_hash = ? AND s.expires > ?");
  if (!s.Bind(1, idHash).Bind(2, now).Step()) return std::nullopt;
  return Session{s.Int(0), s.Text(1), s.Text(2), s.Int(3)};
}

void ClassStore::EndSession(const std::string& idHash) {
  Write([&](Connection& db) {
    Connection::Statement end(db, "DELETE FROM sessions WHERE id_hash = ?");
    end.Bind(1, idHash).Step();
  });
}

long long ClassStore::LoginLockedUntil(const std::string& name) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT locked_until FROM login_failures WHERE name = ?");
  return s.Bind(1, name).Step() ? s.Int(0) : 0;
}

long long ClassStore::LoginFailed(const std::string& name, long long now) {
  long long lockedUntil = 0;
  Write([&](Connection& db) {
    {
      // Names that failed long ago are forgotten, so that tried names do
      // not pile up.
      Connection::Statement sweep(db, "DELETE FROM login_failures WHERE since < ? AND locked_until < ?");
      sweep.Bind(1, now - kLoginWindow).Bind(2, now).Step();
    }
    long long count = 0, since = now, locked = 0;
    {
      Connection::Statement read(db, "SELECT count, since, locked_until FROM login_failures WHERE name = ?");
      if (read.Bind(1, name).Step()) {
        count = read.Int(0);
        since = read.Int(1);
        locked = read.Int(2);
      }
    }
    // A new run of failures after the last one ended or grew old.
    if (now - since >= kLoginWindow || (locked != 0 && locked <= now)) {
      count = 0;
      since = now;
      locked = 0;
    }
    ++count;
    if (count >= kLoginTries && locked <= now) locked = now + kLoginWait;
    Connection::Statement set(db,
                              "INSERT OR REPLACE INTO login_failures (name, count, since, locked_until) "
                              "VALUES (?, ?, ?, ?)");
    set.Bind(1, name).Bind(2, count).Bind(3, since).Bind(4, locked).Step();
    lockedUntil = locked;
  });
  return lockedUntil;
}

void ClassStore::LoginSucceeded(const std::string& name) {
  Write([&](Connection& db) {
    Connection::Statement forget(db, "DELETE FROM login_failures WHERE name = ?");
    forget.Bind(1, name).Step();
  });
}

bool ClassStore::AddMissed(long long classId, const std::string& gameId, const std::string& lines) {
  bool added = false;
  Apply([&](Connection& db) {
    {
      Connection::Statement seen(db, "SELECT 1 FROM missed WHERE class = ? AND game_id = ?");
      if (seen.Bind(1, classId).Bind(2, gameId).Step()) return false;
    }
    // The interface stores only lines its reader took; lines that do not
    // read are kept whole all the same, under no child.
    std::string reason;
    const std::optional<std::vector<MissedRecord>> records = ParseGameMissedLines(lines, reason);
    const MissedRecord first = records && !records->empty() ? records->front() : MissedRecord{};
    Connection::Statement add(db,
                              "INSERT INTO missed (class, game_id, lines, received, game_when, name, grade, seconds) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    add.Bind(1, classId).Bind(2, gameId).BindBytes(3, lines).Bind(4, UtcNow()).Bind(5, first.when).Bind(6, first.name);
    add.Bind(7, static_cast<long long>(first.grade)).Bind(8, static_cast<long long>(first.seconds)).Step();
    added = true;
    return true;
  });
  return added;
}

std::vector<std::string> ClassStore::MissedLines(long long classId) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT lines FROM missed WHERE class = ? ORDER BY rowid");
  s.Bind(1, classId);
  std::vector<std::string> lines;
  while (s.Step()) lines.push_back(s.Text(0));
  return lines;
}

namespace {

// Every game's missed sentences of a class, read from their lines; lines
// that do not read (none are stored so) are passed over.
std::vector<ClassStore::MissedGame> ReadMissed(std::vector<std::pair<std::string, std::string>> rows) {
  std::vector<ClassStore::MissedGame> games;
  for (auto& [gameId, lines] : rows) {
    std::string reason;
    std::optional<std::vector<MissedRecord>> records = ParseGameMissedLines(lines, reason);
    if (records) games.push_back({std::move(gameId), std::move(*records)});
  }
  return games;
}

}  // namespace

std::vector<ClassStore::MissedGame> ClassStore::ChildMissed(long long classId, const std::string& name, int grade,
                                                            std::size_t games) {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    Lease db(*this);
    // The latest first; games of one moment in the order they came.
    Connection::Statement s(*db,
                            "SELECT game_id, lines FROM missed WHERE class = ? AND name = ? AND grade = ? "
                            "ORDER BY game_when DESC, rowid LIMIT ?");
    const long long most = games > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<long long>(games);
    s.Bind(1, classId).Bind(2, name).Bind(3, static_cast<long long>(grade)).Bind(4, most);
    while (s.Step()) rows.emplace_back(s.Text(0), s.Text(1));
  }
  return ReadMissed(std::move(rows));
}

std::map<ClassStore::GameKey, int> ClassStore::GameSeconds(long long classId) {
  Lease db(*this);
  Connection::Statement s(*db,
                          "SELECT game_when, name, grade, seconds FROM missed WHERE class = ? AND grade > 0 "
                          "ORDER BY rowid");
  s.Bind(1, classId);
  std::map<GameKey, int> seconds;
  while (s.Step()) seconds.emplace(GameKey{s.Text(0), s.Text(1), static_cast<int>(s.Int(2))}, static_cast<int>(s.Int(3)));
  return seconds;
}

namespace {

long long UnixNow() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace

std::optional<long long> ClassStore::ChangeTable(
    long long classId, const std::function<std::optional<std::string>(const std::string&)>& change) {
  std::optional<long long> made;
  Apply([&](Connection& db) {
    made.reset();
    std::string bytes;
    long long now = 0;
    {
      Connection::Statement current(db, "SELECT bytes, version FROM class_files WHERE class = ? AND name = ?");
      if (!current.Bind(1, classId).Bind(2, std::string(kTable)).Step())
        throw StoreError("the class has no HIGH.DAT", false);
      bytes = current.Text(0);
      now = current.Int(1);
    }
    const std::optional<std::string> changed = change(bytes);
    if (!changed || *changed == bytes) return false;
    Connection::Statement store(db, "UPDATE class_files SET bytes = ?, version = ? WHERE class = ? AND name = ?");
    store.BindBytes(1, *changed).Bind(2, now + 1).Bind(3, classId).Bind(4, std::string(kTable)).Step();
    made = now + 1;
    return true;
  });
  return made;
}

std::vector<std::pair<std::string, ClassStore::File>> ClassStore::OwnFiles(long long classId) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT name, bytes, version FROM class_files WHERE class = ? AND name <> ? ORDER BY name");
  s.Bind(1, classId).Bind(2, std::string(kTable));
  std::vector<std::pair<std::string, File>> files;
  while (s.Step()) files.emplace_back(s.Text(0), File{s.Text(1), s.Int(2)});
  return files;
}

void ClassStore::StoreFiles(long long classId, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files)
    if (name == kTable) throw StoreError("HIGH.DAT is not stored as a content file", false);
  Apply([&](Connection& db) {
    const long long when = UnixNow();
    for (const auto& [name, bytes] : files) {
      Connection::Statement put(db,
                                "INSERT INTO class_files (class, name, bytes, version) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT (class, name) DO UPDATE SET bytes = excluded.bytes, version = excluded.version");
      put.Bind(1, classId).Bind(2, name).BindBytes(3, bytes).Bind(4, when).Step();
    }
    return !files.empty();
  });
}

long long ClassStore::RemoveFiles(long long classId, const std::vector<std::string>& names) {
  long long removed = 0;
  Apply([&](Connection& db) {
    removed = 0;
    for (const std::string& name : names) {
      if (name == kTable) continue;
      Connection::Statement gone(db, "DELETE FROM class_files WHERE class = ? AND name = ?");
      gone.Bind(1, classId).Bind(2, name).Step();
      removed += db.Changes();
    }
    return removed > 0;
  });
  return removed;
}

ClassStore::Removed ClassStore::RemoveGames(
    long long classId, const std::function<bool(const std::string&)>& goes,
    const std::function<std::optional<std::string>(const std::string&)>& change,
    const std::function<bool(const MissedRecord&)>& missedGoes) {
  Removed removed;
  Apply([&](Connection& db) {
    removed = Removed{};
    std::vector<long long> positions;
    std::set<std::string> gameIds;
    {
      Connection::Statement lines(db, "SELECT position, line, game_id FROM games WHERE class = ? ORDER BY position");
      lines.Bind(1, classId);
      while (lines.Step())
        if (goes(lines.Text(1))) {
          positions.push_back(lines.Int(0));
          gameIds.insert(lines.Text(2));
        }
    }
    for (long long position : positions) {
      Connection::Statement gone(db, "DELETE FROM games WHERE position = ? AND class = ?");
      gone.Bind(1, position).Bind(2, classId).Step();
    }
    removed.lines = static_cast<long long>(positions.size());
    // The missed sentences of those games, and of the child's games whose
    // log line never came.
    std::vector<std::string> missedIds;
    {
      Connection::Statement missed(db, "SELECT game_id, lines FROM missed WHERE class = ?");
      missed.Bind(1, classId);
      while (missed.Step()) {
        const std::string id = missed.Text(0);
        bool go = gameIds.count(id) > 0;
        if (!go && missedGoes) {
          std::string reason;
          const std::optional<std::vector<MissedRecord>> records = ParseGameMissedLines(missed.Text(1), reason);
          go = records && !records->empty() && missedGoes(records->front());
        }
        if (go) missedIds.push_back(id);
      }
    }
    for (const std::string& id : missedIds) {
      Connection::Statement gone(db, "DELETE FROM missed WHERE class = ? AND game_id = ?");
      gone.Bind(1, classId).Bind(2, id).Step();
    }
    removed.missedGames = static_cast<long long>(missedIds.size());
    std::string bytes;
    long long now = 0;
    {
      Connection::Statement current(db, "SELECT bytes, version FROM class_files WHERE class = ? AND name = ?");
      if (!current.Bind(1, classId).Bind(2, std::string(kTable)).Step())
        throw StoreError("the class has no HIGH.DAT", false);
      bytes = current.Text(0);
      now = current.Int(1);
    }
    const std::optional<std::string> changed = change(bytes);
    if (changed && *changed != bytes) {
      Connection::Statement store(db, "UPDATE class_files SET bytes = ?, version = ? WHERE class = ? AND name = ?");
      store.BindBytes(1, *changed).Bind(2, now + 1).Bind(3, classId).Bind(4, std::string(kTable)).Step();
      removed.tableVersion = now + 1;
    }
    return removed.lines > 0 || removed.missedGames > 0 || removed.tableVersion.has_value();
  });
  return removed;
}

}  // namespace rs
