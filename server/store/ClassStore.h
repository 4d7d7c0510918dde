#pragma once
// The server's classes in one database, SQLite (a file) or PostgreSQL
// (which several servers may share): each class's code and name,
// its files (HIGH.DAT with its version, and the class's own content files),
// the saves of the table by their ids and the game log by the games' ids.
//
// Every change is whole in one transaction (changes that come at the same
// time share one, written to the disk once), written through to the disk
// before it is answered (SQLite: WAL, synchronous=FULL; PostgreSQL: its
// own commit to its log): a change that was
// answered survives the server's sudden end, and one that was not is
// either whole or not there. A table is stored only while the class's table is still at the
// version it was ranked against, checked in the same transaction while
// the table's row is held (two saves against one version can never both
// win, through one server or many). The database's layout
// has a version of its own, and older layouts are brought up to date when
// the database is opened.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "results/MissedLog.h"
#include "server/store/SqlConnection.h"

namespace rs {

// The folders the server serves from: the web page and the shipped
// content (what a class plays with unless it has its own files).
struct ServedFolders {
  std::filesystem::path site;     // the web page's files ("" or missing: none)
  std::filesystem::path content;  // the shipped content files
};

// A class's name as a teacher may give it: 1 to 40 characters of UTF-8
// text, none a control character. "" when it is one, else why not.
std::string ClassNameProblem(const std::string& name);

class ClassStore {
 public:
  static constexpr int kSchemaVersion = 4;

  // Opens the database at `path` (a SQLite file, made when missing) or at a
  // postgresql:// URL, and brings an older layout up to date. Throws
  // StoreError, also for a layout later than this server knows.
  explicit ClassStore(std::string path);
  ~ClassStore();
  ClassStore(const ClassStore&) = delete;
  ClassStore& operator=(const ClassStore&) = delete;

  struct Class {
    long long id = 0;
    std::string code;
    std::string name;
    std::string created;  // 2026-03-02T09:15:00Z
    long long games = 0;  // lines in its log (Classes() and ClassesOf() only)
    long long teacher = 0;  // the teacher whose class it is (0: no teacher's yet)
  };
  std::optional<Class> FindClass(const std::string& code);
  // Every class, in the order they were made.
  std::vector<Class> Classes();
  // Makes a class named `name` whose HIGH.DAT is `table` at version 1,
  // with a code from `newCode` (asked again while a code is taken).
  // nullopt when a class has this name already. `teacher`: the teacher
  // whose class it is (0: none yet).
  std::optional<Class> AddClass(const std::string& name, const std::string& table,
                                const std::function<std::string()>& newCode, long long teacher = 0);

  struct File {
    std::string bytes;
    long long version = 0;
  };
  // The class's own file `name` (HIGH.DAT, or a content file of its own).
  std::optional<File> ReadFile(long long classId, const std::string& name);

  struct TableSave {
    enum Kind { kStored, kChanged, kAlready } kind = kStored;
    long long version = 0;  // kStored: the new version; kChanged: the table's; kAlready: the one the save made
  };
  // Stores `bytes` as the class's HIGH.DAT when its version is still
  // `against` and no save `saveId` was stored before.
  TableSave SaveTable(long long classId, long long against, const std::string& saveId, const std::string& bytes);
  // Appends a game's log line under its id: false when that id is stored
  // already (nothing stored again).
  bool AddGame(long long classId, const std::string& gameId, const std::string& line);
  // The class's log lines in the order they came in.
  std::vector<std::string> GameLines(long long classId);

  // ---- Teachers, their sessions and the brake on wrong passwords ----
  struct Teacher {
    long long id = 0;
    std::string name;     // UTF-8, as it was added
    std::string hash;     // the password's hash (never the password)
    std::string created;  // 2026-03-02T09:15:00Z
  };
  // nullopt when a teacher has this name already.
  std::optional<Teacher> AddTeacher(const std::string& name, const std::string& hash);
  std::optional<Teacher> FindTeacher(const std::string& name);
  // Every teacher, in the order they were added.
  std::vector<Teacher> Teachers();
  // A new password hash for the teacher: false when there is no such teacher.
  // The teacher's sessions end (a changed password logs every device out).
  bool SetTeacherHash(const std::string& name, const std::string& hash);
  // The teacher's classes, in the order they were made (with their games).
  std::vector<Class> ClassesOf(long long teacher);
  // Makes the class the teacher's: false when there is no such class.
  bool GiveClass(long long classId, long long teacher);

  // Sessions: named by the hash of the cookie's id (the id itself is never
  // stored); times are seconds since 1970.
  struct Session {
    long long teacher = 0;
    std::string teacherName;
    std::string formToken;
    long long expires = 0;
  };
  // Stores a session that lives until `expires`, and sweeps the ones that
  // have ended by `now`.
  void AddSession(const std::string& idHash, long long teacher, const std::string& formToken, long long expires,
                  long long now);
  // The session when it is still alive at `now`.
  std::optional<Session> FindSession(const std::string& idHash, long long now);
  void EndSession(const std::string& idHash);

  // Failed logins of a name: after kLoginTries failures within
  // kLoginWindow seconds the name waits kLoginWait seconds. Counted here, so
  // that the brake outlives a restart and holds for every server on the
  // database.
  static constexpr long long kLoginTries = 10;
  static constexpr long long kLoginWindow = 15 * 60;
  static constexpr long long kLoginWait = 60;
  // Until when (seconds since 1970) the name waits; 0 or a past time: it may try.
  long long LoginLockedUntil(const std::string& name);
  // Counts a failure of the name at `now`; returns until when it waits (0: not yet).
  long long LoginFailed(const std::string& name, long long now);
  // A right password: the name's failures are forgotten.
  void LoginSucceeded(const std::string& name);
  // The brake on wrong class codes, kept here so that it holds for every
  // server on the database: `update` gets the state of `address` ("" when
  // none) and when it may be forgotten (seconds since 1970), changes both,
  // and what it returns is returned. States forgotten by `now` are swept.
  long long WrongCode(const std::string& address, long long now,
                      const std::function<long long(std::string& state, long long& keep)>& update);
  // Copies everything this store holds into `into`, which must hold no
  // class and no teacher yet, in one transaction: whole or not at all.
  struct Copied {
    long long classes = 0;
    long long teachers = 0;
    long long games = 0;
  };
  Copied CopyTo(ClassStore& into);
  // Adds a game's lines of MISSED.CSV under its id: false when that id is
  // stored already (nothing stored again).
  bool AddMissed(long long classId, const std::string& gameId, const std::string& lines);
  // The class's lines of MISSED.CSV, each game's together, in the order
  // the games came in.
  std::vector<std::string> MissedLines(long long classId);
  // One game's missed sentences (one record with sentence 0 when none).
  struct MissedGame {
    std::string gameId;
    std::vector<MissedRecord> lines;
  };
  // The child's (name and grade, as the log has them) last `games` games
  // with missed sentences recorded, the latest first (by the date and time
  // of the game's line).
  std::vector<MissedGame> ChildMissed(long long classId, const std::string& name, int grade, std::size_t games);
  // The playing time in seconds of every game of the class that has its
  // missed sentences recorded, by the game's date and time, name and grade.
  using GameKey = std::tuple<std::string, std::string, int>;
  std::map<GameKey, int> GameSeconds(long long classId);

  // The teachers' pages: the class's table, content, settings and a
  // child's data.
  //
  // Changes the class's HIGH.DAT in one transaction: `change` gets the
  // stored bytes and returns the new ones, or nullopt to leave the table as
  // it is. A new table's version is the old one's plus one (devices holding
  // the old version read it again before they save). The new version, or
  // nullopt when nothing changed.
  std::optional<long long> ChangeTable(long long classId,
                                       const std::function<std::optional<std::string>(const std::string&)>& change);
  // The class's own files other than HIGH.DAT (content files and
  // SETTINGS.DAT) by name; a content file's and SETTINGS.DAT's version is
  // the time it was stored, in seconds since 1970 (UTC).
  std::vector<std::pair<std::string, File>> OwnFiles(long long classId);
  // Stores `files` (name, bytes) as the class's own, all of them in one
  // transaction, each replacing the class's file of that name.
  void StoreFiles(long long classId, const std::vector<std::pair<std::string, std::string>>& files);
  // Removes the class's own files of these names (never HIGH.DAT) in one
  // transaction; how many there were.
  long long RemoveFiles(long long classId, const std::vector<std::string>& names);
  // Removes, in one transaction, every log line of the class for which
  // `goes` is true, the missed sentences of those games and of every game
  // whose missed sentences `missedGoes` takes (by their first line), and
  // changes the table with `change` (as ChangeTable).
  struct Removed {
    long long lines = 0;
    long long missedGames = 0;              // games whose missed sentences went
    std::optional<long long> tableVersion;  // the new version when the table changed
  };
  Removed RemoveGames(long long classId, const std::function<bool(const std::string&)>& goes,
                      const std::function<std::optional<std::string>(const std::string&)>& change,
                      const std::function<bool(const MissedRecord&)>& missedGoes = nullptr);

 private:
  class Lease;
  std::unique_ptr<SqlConnection> Open();
  void Migrate(SqlConnection& db);
  // A transaction that lost a race with another server's runs again, up
  // to this many times in all.
  static constexpr int kAttempts = 5;
  void Retrying(const std::function<void()>& transaction);
  // What the test hook asks for (see the .cpp file).
  enum class Fault { kNone, kKillBeforeStore, kKillAfterStore };

  std::string path_;
  Fault fault_ = Fault::kNone;
  std::mutex mutex_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  // This server's changes take their turns here rather than in SQLite's
  // lock, which a waiting writer polls with growing sleeps; SQLite's lock
  // (and its busy timeout) still keeps other programs' changes apart.
  std::mutex writing_;
  // Changes waiting for the next group, and whether a group is being
  // written (see Apply).
  struct Change;
  // `holds`: what of the class the change holds until its group is
  // committed ("game", "table", ...), for the order of a group.
  void Apply(long long classId, std::string_view holds, const std::function<bool(SqlConnection&)>& work);
  // Runs `work` in a transaction of its own, in this server's turn of writing.
  void Write(const std::function<void(SqlConnection&)>& work);
  void WriteGroup(const std::vector<Change*>& group);
  std::mutex queue_mutex_;
  std::condition_variable group_written_;
  std::vector<Change*> queue_;
  bool writing_group_ = false;
  bool group_commit_ = true;
};

}  // namespace rs
