#include "server/store/ClassStore.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <exception>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <unordered_map>

#include "console/Utf8.h"

namespace rs {

namespace {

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

using Connection = SqlConnection;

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
    // A connection that was lost is let go, and so are the idle ones (the
    // database most likely restarted and ended them all): the next calls
    // connect anew.
    if (c_->Broken()) {
      store_.idle_.clear();
      return;
    }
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
    " id {key},"
    " code TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL UNIQUE,"
    " created TEXT NOT NULL)",
    // HIGH.DAT (with its version) and a class's own content files.
    "CREATE TABLE class_files ("
    " class {int} NOT NULL REFERENCES classes(id),"
    " name TEXT NOT NULL,"
    " bytes {bytes} NOT NULL,"
    " version {int} NOT NULL,"
    " PRIMARY KEY (class, name))",
    // Each save of a table by its id, and the version it made.
    "CREATE TABLE saves ("
    " class {int} NOT NULL REFERENCES classes(id),"
    " save_id TEXT NOT NULL,"
    " version {int} NOT NULL,"
    " PRIMARY KEY (class, save_id))",
    // The game log: `position` keeps the order the lines came in.
    "CREATE TABLE games ("
    " position {key},"
    " class {int} NOT NULL REFERENCES classes(id),"
    " game_id TEXT NOT NULL,"
    " line {bytes} NOT NULL,"
    " received TEXT NOT NULL,"
    " UNIQUE (class, game_id))",
};

// Version 2: teachers with their password hashes, their sessions (by the
// hash of the session's id), the failed logins of each name, and the
// teacher of each class.
const char* const kVersion2[] = {
    "CREATE TABLE teachers ("
    " id {key},"
    " name TEXT NOT NULL UNIQUE,"
    " hash TEXT NOT NULL,"
    " created TEXT NOT NULL)",
    "CREATE TABLE sessions ("
    " id_hash TEXT PRIMARY KEY,"
    " teacher {int} NOT NULL REFERENCES teachers(id),"
    " form_token TEXT NOT NULL,"
    " expires {int} NOT NULL)",
    "CREATE TABLE login_failures ("
    " name TEXT PRIMARY KEY,"
    " count {int} NOT NULL,"
    " since {int} NOT NULL,"
    " locked_until {int} NOT NULL)",
    "ALTER TABLE classes ADD COLUMN teacher {int} REFERENCES teachers(id)",
};

// Version 3: each game's missed sentences, its lines of MISSED.CSV
// together, by the game's id; beside them what the teachers' pages look
// up (the game's date and time, the child, its playing time), so that a
// page reads only the rows it shows.
const char* const kVersion3[] = {
    "CREATE TABLE missed ("
    " {rowid}"
    " class {int} NOT NULL REFERENCES classes(id),"
    " game_id TEXT NOT NULL,"
    " lines {bytes} NOT NULL,"
    " received TEXT NOT NULL,"
    " game_when TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " grade {int} NOT NULL,"
    " seconds {int} NOT NULL,"
    " PRIMARY KEY (class, game_id))",
    "CREATE INDEX missed_by_child ON missed (class, name, grade, game_when)",
};

// Version 4: the brake on wrong class codes, by the address they came
// from, so that it holds for every server on the database.
const char* const kVersion4[] = {
    "CREATE TABLE wrong_codes ("
    " address TEXT PRIMARY KEY,"
    " state TEXT NOT NULL,"
    " keep {int} NOT NULL)",
    "CREATE INDEX wrong_codes_keep ON wrong_codes (keep)",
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

std::unique_ptr<SqlConnection> ClassStore::Open() {
  return IsPostgresUrl(path_) ? OpenPostgres(path_) : OpenSqlite(path_);
}

// The steps from each version of the layout to the next: step i makes
// version i + 1 from version i. A later layout adds its step at the end.
void ClassStore::Migrate(Connection& db) {
  using Step = void (*)(Connection&);
  static const Step kSteps[] = {
      [](Connection& c) {
        for (const char* sql : kVersion1) c.Exec(Spell(c.Dialect(), sql));
      },
      [](Connection& c) {
        for (const char* sql : kVersion2) c.Exec(Spell(c.Dialect(), sql));
      },
      [](Connection& c) {
        for (const char* sql : kVersion3) c.Exec(Spell(c.Dialect(), sql));
      },
      [](Connection& c) {
        for (const char* sql : kVersion4) c.Exec(Spell(c.Dialect(), sql));
      },
  };
  constexpr int kSteps_ = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);
  static_assert(kSteps_ == kSchemaVersion);

  Connection::Transaction t(db);
  // Servers that start together on one database bring it up to date one
  // after another.
  if (db.Dialect() == SqlDialect::kPostgres) db.Exec("SELECT pg_advisory_xact_lock(7377616)");
  db.Exec(Spell(db.Dialect(), "CREATE TABLE IF NOT EXISTS schema_version (version {int} NOT NULL)"));
  long long version = 0;
  {
    Connection::Statement read(db, "SELECT version FROM schema_version");
    version = read.Step() ? read.Int(0) : 0;
  }
  if (version > kSchemaVersion)
    throw StoreError(ShownLocation(path_) + ": the database was made by a later readsprint-server (layout version " +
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
  // Benchmark hook: READSPRINT_SERVER_GROUP_COMMIT=off writes each change
  // in a transaction of its own, to measure what the groups gain.
  if (const char* group = std::getenv("READSPRINT_SERVER_GROUP_COMMIT"))
    group_commit_ = std::strcmp(group, "off") != 0;
  std::unique_ptr<Connection> first = Open();
  Migrate(*first);
  idle_.push_back(std::move(first));
}

ClassStore::~ClassStore() = default;

std::optional<ClassStore::Class> ClassStore::FindClass(const std::string& code) {
  Lease db(*this);
  Connection::Statement s(*db, "SELECT id, code, name, created, coalesce(teacher, 0) FROM classes WHERE code = ?");
  s.Bind(1, code);
  if (!s.Step()) return std::nullopt;
  return Class{s.Int(0), s.Text(1), s.Text(2), s.Text(3), 0, s.Int(4)};
}

std::vector<ClassStore::Class> ClassStore::Classes() {
  Lease db(*this);
  Connection::Statement s(*db,
                          "SELECT id, code, name, created, (SELECT count(*) FROM games g WHERE g.class = c.id), "
                          "coalesce(teacher, 0) FROM classes c ORDER BY id");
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
  Class made{0, "", name, UtcNow(), 0, teacher};
  for (;;) {
    // A code another class has (or a name another server gave a class
    // meanwhile) stores nothing.
    made.code = newCode();
    Connection::Statement add(*db,
                              "INSERT INTO classes (code, name, created, teacher) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT DO NOTHING RETURNING id");
    add.Bind(1, made.code).Bind(2, name).Bind(3, made.created);
    if (teacher != 0) {
      add.Bind(4, teacher);
    } else {
      add.BindNull(4);
    }
    if (add.Step()) {
      made.id = add.Int(0);
      break;
    }
    Connection::Statement taken(*db, "SELECT 1 FROM classes WHERE name = ?");
    if (taken.Bind(1, name).Step()) return std::nullopt;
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

// Runs `transaction` again while it loses a race with another server's
// (each run starts afresh: the changes set what they tell only from what
// they read), at most a few times.
void ClassStore::Retrying(const std::function<void()>& transaction) {
  for (int attempt = 1;; ++attempt) {
    try {
      transaction();
      return;
    } catch (const StoreError& e) {
      if (!e.Retry() || attempt >= kAttempts) throw;
    }
  }
}

// The server's changes are committed in groups: a change that comes while
// another group is being written waits, and goes into the next group with
// every other change that came meanwhile; each is answered once its group
// is on the disk. One write to the disk (and its wait) serves the group.
// The changes of a group run one after another in one transaction, each
// seeing the ones before it, as if they had come one by one.
//
// The changes of a group run in the order of their classes, and within a
// class in the order of what they hold (a game, the table, ...): two
// servers' groups then take the rows they hold in the same order, and
// never each wait for a row the other holds. Changes that came at once
// have no order of their own to keep; a class's changes keep theirs.
struct ClassStore::Change {
  long long classId;
  std::string_view holds;  // what of the class it holds: "game", "table", ...
  std::function<bool(Connection&)> work;  // true when it stored something
  std::exception_ptr error;
  bool done = false;
};

void ClassStore::Apply(long long classId, std::string_view holds, const std::function<bool(Connection&)>& work) {
  Change change{classId, holds, work, nullptr, false};
  if (!group_commit_) {
    // Each change in a transaction (and a flush) of its own.
    WriteGroup({&change});
    if (change.error) std::rethrow_exception(change.error);
    return;
  }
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
    std::stable_sort(group.begin(), group.end(), [](const Change* a, const Change* b) {
      return std::tie(a->classId, a->holds) < std::tie(b->classId, b->holds);
    });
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
    Retrying([&] {
      Lease db(*this);
      std::lock_guard turn(writing_);
      Connection::Transaction t(*db);
      bool stored = false;
      for (Change* c : group) stored = c->work(*db) || stored;
      if (stored && fault_ == Fault::kKillBeforeStore) Die();
      t.Commit();
      if (stored && fault_ == Fault::kKillAfterStore) Die();
    });
  } catch (...) {
    // Nothing of the group is stored: each change is told so.
    for (Change* c : group) c->error = std::current_exception();
  }
}

ClassStore::TableSave ClassStore::SaveTable(long long classId, long long against, const std::string& saveId,
                                            const std::string& bytes) {
  TableSave result;
  Apply(classId, "table", [&](Connection& db) {
    // The table's row is held from here to the end of the transaction, so
    // that no other server's save comes between the check and the store.
    long long now = 0;
    {
      Connection::Statement current(db, "SELECT version FROM class_files WHERE class = ? AND name = ?{lock}");
      if (!current.Bind(1, classId).Bind(2, std::string(kTable)).Step())
        throw StoreError("the class has no HIGH.DAT", false);
      now = current.Int(0);
    }
    {
      Connection::Statement seen(db, "SELECT version FROM saves WHERE class = ? AND save_id = ?");
      if (seen.Bind(1, classId).Bind(2, saveId).Step()) {
        result = TableSave{TableSave::kAlready, seen.Int(0)};
        return false;
      }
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
  Apply(classId, "game", [&](Connection& db) {
    // A game another server stored meanwhile stores nothing.
    Connection::Statement add(db,
                              "INSERT INTO games (class, game_id, line, received) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (class, game_id) DO NOTHING RETURNING position");
    added = add.Bind(1, classId).Bind(2, gameId).BindBytes(3, line).Bind(4, UtcNow()).Step();
    return added;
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
  Retrying([&] {
    Lease db(*this);
    std::lock_guard turn(writing_);
    Connection::Transaction t(*db);
    work(*db);
    t.Commit();
  });
}

// ---- Teachers, sessions, failed logins --------------------------------

std::optional<ClassStore::Teacher> ClassStore::AddTeacher(const std::string& name, const std::string& hash) {
  std::optional<Teacher> made;
  Write([&](Connection& db) {
    made.reset();
    {
      Connection::Statement taken(db, "SELECT 1 FROM teachers WHERE name = ?");
      if (taken.Bind(1, name).Step()) return;
    }
    Teacher t{0, name, hash, UtcNow()};
    Connection::Statement add(db,
                              "INSERT INTO teachers (name, hash, created) VALUES (?, ?, ?) "
                              "ON CONFLICT (name) DO NOTHING RETURNING id");
    if (!add.Bind(1, name).Bind(2, hash).Bind(3, t.created).Step()) return;
    t.id = add.Int(0);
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
    changed = false;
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
      Connection::Statement read(db, "SELECT count, since, locked_until FROM login_failures WHERE name = ?{lock}");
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
                              "INSERT INTO login_failures (name, count, since, locked_until) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (name) DO UPDATE SET count = excluded.count, since = excluded.since, "
                              "locked_until = excluded.locked_until");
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
  Apply(classId, "missed", [&](Connection& db) {
    // The interface stores only lines its reader took; lines that do not
    // read are kept whole all the same, under no child.
    std::string reason;
    const std::optional<std::vector<MissedRecord>> records = ParseGameMissedLines(lines, reason);
    const MissedRecord first = records && !records->empty() ? records->front() : MissedRecord{};
    Connection::Statement add(db,
                              "INSERT INTO missed (class, game_id, lines, received, game_when, name, grade, seconds) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (class, game_id) DO NOTHING RETURNING game_id");
    add.Bind(1, classId).Bind(2, gameId).BindBytes(3, lines).Bind(4, UtcNow()).Bind(5, first.when).Bind(6, first.name);
    add.Bind(7, static_cast<long long>(first.grade)).Bind(8, static_cast<long long>(first.seconds));
    added = add.Step();
    return added;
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
  Apply(classId, "table", [&](Connection& db) {
    made.reset();
    std::string bytes;
    long long now = 0;
    {
      Connection::Statement current(db, "SELECT bytes, version FROM class_files WHERE class = ? AND name = ?{lock}");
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
  Apply(classId, "files", [&](Connection& db) {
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
  Apply(classId, "files", [&](Connection& db) {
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
  Apply(classId, "all", [&](Connection& db) {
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
      Connection::Statement current(db, "SELECT bytes, version FROM class_files WHERE class = ? AND name = ?{lock}");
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

long long ClassStore::WrongCode(const std::string& address, long long now,
                               const std::function<long long(std::string&, long long&)>& update) {
  long long answer = 0;
  Write([&](Connection& db) {
    {
      Connection::Statement sweep(db, "DELETE FROM wrong_codes WHERE keep < ?");
      sweep.Bind(1, now).Step();
    }
    std::string state;
    long long keep = 0;
    {
      Connection::Statement read(db, "SELECT state, keep FROM wrong_codes WHERE address = ?{lock}");
      if (read.Bind(1, address).Step()) {
        state = read.Text(0);
        keep = read.Int(1);
      }
    }
    answer = update(state, keep);
    Connection::Statement set(db,
                              "INSERT INTO wrong_codes (address, state, keep) VALUES (?, ?, ?) "
                              "ON CONFLICT (address) DO UPDATE SET state = excluded.state, keep = excluded.keep");
    set.Bind(1, address).Bind(2, state).Bind(3, keep).Step();
  });
  return answer;
}

namespace {

// A table as the copy moves it: its columns and what each holds (i: a
// number, n: a number or none (0), t: text, b: bytes), in the order the
// rows came in.
struct CopiedTable {
  const char* name;
  const char* columns;
  const char* kinds;
  const char* order;
};

// Tables that others refer to come first.
const CopiedTable kCopied[] = {
    {"teachers", "id, name, hash, created", "itt t", "id"},
    {"classes", "id, code, name, created, teacher", "ittt n", "id"},
    {"class_files", "class, name, bytes, version", "itbi", "class, name"},
    {"saves", "class, save_id, version", "iti", "class, save_id"},
    {"games", "position, class, game_id, line, received", "iitbt", "position"},
    {"missed", "class, game_id, lines, received, game_when, name, grade, seconds", "itbtttii", "rowid"},
    {"sessions", "id_hash, teacher, form_token, expires", "titi", "id_hash"},
    {"login_failures", "name, count, since, locked_until", "tiii", "name"},
    {"wrong_codes", "address, state, keep", "tti", "address"},
};

}  // namespace

ClassStore::Copied ClassStore::CopyTo(ClassStore& into) {
  Lease from(*this);
  Lease to(into);
  std::lock_guard turn(into.writing_);
  Connection::Transaction reading(*from);
  Connection::Transaction writing(*to);
  {
    Connection::Statement held(*to, "SELECT (SELECT count(*) FROM classes) + (SELECT count(*) FROM teachers)");
    if (held.Step() && held.Int(0) != 0)
      throw StoreError(ShownLocation(into.path_) + " holds classes or teachers already: copy into an empty database",
                       false);
  }
  Copied copied;
  for (const CopiedTable& table : kCopied) {
    std::string kinds;
    for (const char* k = table.kinds; *k; ++k)
      if (*k != ' ') kinds += *k;
    std::string marks;
    for (std::size_t i = 0; i < kinds.size(); ++i) marks += i == 0 ? "?" : ", ?";
    const std::string select =
        std::string("SELECT ") + table.columns + " FROM " + table.name + " ORDER BY " + table.order;
    const std::string insert =
        std::string("INSERT INTO ") + table.name + " (" + table.columns + ") VALUES (" + marks + ")";
    Connection::Statement rows(*from, select.c_str());
    long long count = 0;
    while (rows.Step()) {
      Connection::Statement add(*to, insert.c_str());
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int column = static_cast<int>(i);
        switch (kinds[i]) {
          case 'i': add.Bind(column + 1, rows.Int(column)); break;
          case 'n':
            if (rows.Int(column) == 0) {
              add.BindNull(column + 1);
            } else {
              add.Bind(column + 1, rows.Int(column));
            }
            break;
          case 'b': add.BindBytes(column + 1, rows.Text(column)); break;
          default: add.Bind(column + 1, rows.Text(column)); break;
        }
      }
      add.Step();
      ++count;
    }
    if (std::string(table.name) == "classes") copied.classes = count;
    if (std::string(table.name) == "teachers") copied.teachers = count;
    if (std::string(table.name) == "games") copied.games = count;
  }
  // The ids the database gives next follow the copied ones.
  if ((*to).Dialect() == SqlDialect::kPostgres) {
    for (const auto& [table, key] : {std::pair{"teachers", "id"}, std::pair{"classes", "id"}, std::pair{"games", "position"}}) {
      const std::string next = std::string("SELECT setval(pg_get_serial_sequence('") + table + "', '" + key +
                               "'), (SELECT coalesce(max(" + key + "), 0) + 1 FROM " + table + "), false)";
      (*to).Exec(next);
    }
  }
  writing.Commit();
  return copied;
}

}  // namespace rs
