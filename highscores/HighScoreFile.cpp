#include "highscores/HighScoreFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "console/NumberForm.h"
#include "content/files/FileWrite.h"

namespace rs {

namespace {

const Text kFile = "HIGH.DAT";
const char kTooLarge[] = "File too large (over 1 MB)";

// A refused file: the cause as the game reports it, with its line.
struct Refusal {
  FileError error;
};

// Reads the table into `table`, refusing anything but the game's own kind
// of file: 30 entries of a name of at most 255 characters and a score that
// is a number. `bareLineFeed` is the line of the file's first LF without
// its CR (0: none), the true cause when such a file is refused. `seen` is
// called after each name and each score taken.
void ReadTable(DataFiles& f, int grades, HighScoreTable& table, int bareLineFeed, const ItemSeen& seen) {
  auto refuse = [&](const std::string& what, int line) {
    f.CloseFile();
    if (bareLineFeed > 0)
      throw Refusal{FileError{"Line ends are LF, not CR LF, on line " + std::to_string(bareLineFeed), kFile,
                              bareLineFeed}};
    throw Refusal{FileError{what + " on line " + std::to_string(line), kFile, line}};
  };
  for (int grade = 1; grade <= grades; ++grade) {
    for (int slot = 0; slot < kHighSlots; ++slot) {
      int line = f.NextLine();
      try {
        table.HighName[grade][slot] = f.ReadText();
      } catch (const FileError&) {
        refuse("Too few entries", line);
      }
      if (f.LastItemCut()) refuse("Name too long", f.ItemLine());
      if (seen) seen(f, table.HighName[grade][slot]);
      line = f.NextLine();
      float score = 0.0f;
      try {
        score = f.ReadReal();
      } catch (const FileError& e) {
        refuse(e.error.rfind("Input past end", 0) == 0 ? "Too few entries" : "Not a score", line);
      }
      if (!f.LastItemWasNumber()) refuse("Not a score", f.ItemLine());
      table.HighScore[grade][slot] = score;
      if (seen) seen(f, f.LastNumberItem());
    }
  }
  f.CloseFile();
}

// The table file as read at one moment.
struct TableOnDisk {
  bool present = false;
  std::string problem;  // why it could not be read; "" when read whole
  struct stat info {};
  std::string bytes;
};

// Reads `path` (resolved by ResolveForWriting), never through a link.
TableOnDisk ReadTableFile(const std::string& path) {
  TableOnDisk t;
  const int fd = OpenNoFollow(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return t;
    t.present = true;
    t.problem = errno == ELOOP ? "Link owned by another user" : FileErrorCause(errno);
    return t;
  }
  t.present = true;
  if (::fstat(fd, &t.info) != 0 || !S_ISREG(t.info.st_mode)) {
    ::close(fd);
    t.problem = "Not a file";
    return t;
  }
  if (t.info.st_size > kMaxDataFileBytes) {
    ::close(fd);
    t.problem = kTooLarge;
    return t;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      t.problem = FileErrorCause(errno);
      break;
    }
    if (n == 0) break;
    t.bytes.append(buffer, static_cast<std::size_t>(n));
    if (t.bytes.size() > static_cast<std::size_t>(kMaxDataFileBytes)) {
      t.problem = kTooLarge;
      break;
    }
  }
  ::close(fd);
  return t;
}

bool SameVersion(const TableOnDisk& a, const TableOnDisk& b) {
  if (a.present != b.present) return false;
  if (!a.present) return true;
  return a.problem.empty() && b.problem.empty() && a.info.st_dev == b.info.st_dev &&
         a.info.st_ino == b.info.st_ino && a.info.st_size == b.info.st_size &&
         a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec && a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec &&
         a.bytes == b.bytes;
}

// The table read from `t`; throws FileError naming the fault.
HighScoreTable ParseTable(const std::string& folder, const TableOnDisk& t, int grades, HighScoreTable table) {
  if (!t.problem.empty()) throw FileError{t.problem, kFile};
  DataFiles reader(folder);
  reader.ReadFrom(kFile, t.bytes);
  try {
    ReadTable(reader, grades, table, reader.BareLineFeedLine(), {});
  } catch (const Refusal& r) {
    throw r.error;
  }
  return table;
}

std::string TableBytes(const HighScoreTable& table, int grades) {
  std::string out;
  for (int grade = 1; grade <= grades; ++grade)
    for (int slot = 0; slot < kHighSlots; ++slot) {
      out += table.HighName[grade][slot] + "\r\n";
      out += StandardForm(table.HighScore[grade][slot]) + "\r\n";
    }
  out += '\x1A';
  return out;
}

void Pause(int milliseconds) {
  timespec wait{0, static_cast<long>(milliseconds) * 1'000'000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::string ClaimPrefixFor(const std::string& target) { return "." + NamePart(target) + ".claim-"; }

// A claim whose save surely died: of this computer's process that no
// longer runs, or older than a few minutes.
bool ClaimIsDead(const std::string& claim, const timespec& now) {
  struct stat info {};
  if (::lstat(claim.c_str(), &info) != 0) return false;
  if (now.tv_sec - info.st_mtim.tv_sec > 5 * 60) return true;
  const int fd = OpenNoFollow(claim, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  char buffer[128] = {};
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return false;
  long pid = 0;
  char host[100] = {};
  if (std::sscanf(buffer, "%ld %99s", &pid, host) != 2 || host != HostName()) return false;
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

enum class Commit { kDone, kChanged, kWait };

// Puts the new file `temporary` in the place of the table `read`, if that
// is still there.
Commit PutInPlace(const std::string& target, const std::string& temporary, const TableOnDisk& read,
                  const timespec& now) {
  const std::string folder = FolderPart(target);
  if (!read.present) {
    // There is no table to claim: the new one is linked into its place,
    // which fails when another save made one first.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return Commit::kDone;
    }
    if (errno == EEXIST) return Commit::kChanged;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) return Commit::kChanged;
    // A file system without links.
    if (::rename(temporary.c_str(), target.c_str()) == 0) return Commit::kDone;
    throw FileError{FileErrorCause(errno), kFile};
  }
  // One save at a time may replace this version of the table: the one
  // that makes its claim file first.
  char key[160];
  std::snprintf(key, sizeof key, "%llu-%llu-%lld-%ld-%lld", static_cast<unsigned long long>(read.info.st_dev),
                static_cast<unsigned long long>(read.info.st_ino), static_cast<long long>(read.info.st_mtim.tv_sec),
                static_cast<long>(read.info.st_mtim.tv_nsec), static_cast<long long>(read.info.st_size));
  const std::string claim = folder + "/" + ClaimPrefixFor(target) + key;
  const int fd = OpenNoFollow(claim, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    if (errno != EEXIST) throw FileError{FileErrorCause(errno), kFile};
    if (ClaimIsDead(claim, now)) ::unlink(claim.c_str());
    return Commit::kWait;
  }
  (void)WriteAll(fd, std::to_string(::getpid()) + " " + HostName() + "\n");
  ::close(fd);
  // Under the claim nobody else replaces this version: is it still the one read?
  Commit result = Commit::kChanged;
  if (SameVersion(read, ReadTableFile(target))) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      const int error = errno;
      ::unlink(claim.c_str());
      throw FileError{FileErrorCause(error), kFile};
    }
    result = Commit::kDone;
  }
  ::unlink(claim.c_str());
  return result;
}

constexpr int kSaveAttempts = 400;

}  // namespace

std::optional<FileError> ReadHighScoreFile(DataFiles& f, int grades, HighScoreTable& table, const ItemSeen& seen) {
  f.CloseFile();
  const WritePlace place = ResolveForWriting(f.PathOf(kFile));
  if (!place.refusal.empty()) return FileError{place.refusal, kFile};
  const TableOnDisk t = ReadTableFile(place.path);
  if (!t.present) return FileError{FileErrorCause(ENOENT), kFile};
  if (!t.problem.empty()) return FileError{t.problem, kFile};
  DataFiles reader(f.Folder());
  reader.ReadFrom(kFile, t.bytes);
  try {
    ReadTable(reader, grades, table, reader.BareLineFeedLine(), seen);
  } catch (const Refusal& r) {
    return r.error;
  }
  return std::nullopt;
}

std::optional<FileError> ReadHighScoreBytes(std::string_view bytes, HighScoreTable& table) {
  if (bytes.size() > static_cast<std::size_t>(kMaxDataFileBytes)) return FileError{kTooLarge, kFile};
  DataFiles reader(".");
  reader.ReadFrom(kFile, bytes);
  HighScoreTable read = table;
  try {
    ReadTable(reader, kGrades, read, reader.BareLineFeedLine(), {});
  } catch (const Refusal& r) {
    return r.error;
  }
  table = read;
  return std::nullopt;
}

std::string HighScoreBytes(const HighScoreTable& table) { return TableBytes(table, kGrades); }

void LoadHighScores(Game& g) {
  DataFiles& f = g.files;
  f.CloseFile();
  const int grades = std::min(static_cast<int>(g.st.GradeCount), kGrades);
  // A file that cannot be read whole leaves the table in memory as it was.
  HighScoreTable table = g.st.HighScores;
  if (g.classFolder != nullptr) {
    // The class's table, read by the same reader.
    const std::optional<std::string> bytes = g.classFolder->ReadFile(kFile);
    if (!bytes) throw FileError{FileErrorCause(ENOENT), kFile};
    DataFiles reader(f.Folder());
    reader.ReadFrom(kFile, *bytes);
    try {
      ReadTable(reader, grades, table, reader.BareLineFeedLine(), {});
    } catch (const Refusal& r) {
      throw r.error;
    }
    g.st.HighScores = table;
    return;
  }
  if (auto refusal = ReadHighScoreFile(f, grades, table)) throw *refusal;
  g.st.HighScores = table;
}

void SaveHighScores(Game& g) {
  DataFiles& f = g.files;
  f.OpenOutput(kFile);
  for (int grade = 1; grade <= static_cast<int>(g.st.GradeCount) && grade <= kGrades; ++grade)
    for (int slot = 0; slot < kHighSlots; ++slot) {
      f.WriteTextLine(g.st.HighScores.HighName[grade][slot]);
      f.WriteNumberLine(g.st.HighScores.HighScore[grade][slot]);
    }
  // The close puts the new table on disk in one step: written to a
  // temporary file beside the table, flushed, then renamed over it. A
  // failed write leaves the old file as it was.
  f.CloseFile();
}

TableSave SaveHighScoresWith(Game& g, const std::function<bool(HighScoreTable&)>& change) {
  GameState& s = g.st;
  const int grades = std::min(static_cast<int>(s.GradeCount), kGrades);
  const WritePlace place = ResolveForWriting(g.files.PathOf(kFile));
  if (!place.refusal.empty()) return TableSave::kUnreadable;
  const std::string& target = place.path;
  const std::string folder = FolderPart(target);
  for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
    const TableOnDisk read = ReadTableFile(target);
    HighScoreTable table = s.HighScores;  // stands in for a table removed
    if (read.present) {
      try {
        table = ParseTable(folder, read, grades, table);
      } catch (const FileError&) {
        return TableSave::kUnreadable;
      }
    }
    HighScoreTable changed = table;
    if (!change(changed)) {
      s.HighScores = table;
      return TableSave::kUnchanged;
    }
    const std::string temporary = TemporaryNameFor(target);
    const int fd = OpenNoFollow(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) throw FileError{FileErrorCause(errno), kFile};
    // The new table keeps the old one's permissions; a new one is shared
    // with the folder's group.
    if (read.present)
      (void)::fchmod(fd, read.info.st_mode & 07777);
    else
      ShareWithGroup(fd, folder);
    timespec now{};
    struct stat made {};
    if (::fstat(fd, &made) == 0) now = made.st_mtim;  // the folder's own clock
    RemoveDeadLeftovers(folder, TemporaryPrefixFor(target), now);
    RemoveDeadLeftovers(folder, ClaimPrefixFor(target), now);
    int error = WriteAll(fd, TableBytes(changed, grades));
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(temporary.c_str());
      throw FileError{FileErrorCause(error), kFile};
    }
    Commit commit = Commit::kChanged;
    try {
      commit = PutInPlace(target, temporary, read, now);
      // Another save is putting its table in place of this same one: it is
      // given a moment, and while the table stays the one read, the new
      // file is offered again as it is.
      while (commit == Commit::kWait && ++attempt < kSaveAttempts) {
        Pause(1 + attempt % 4);
        if (!SameVersion(read, ReadTableFile(target))) {
          commit = Commit::kChanged;
          break;
        }
        commit = PutInPlace(target, temporary, read, now);
      }
    } catch (const FileError&) {
      ::unlink(temporary.c_str());
      throw;
    }
    if (commit == Commit::kDone) {
      SyncFolder(folder);
      s.HighScores = changed;
      return TableSave::kSaved;
    }
    ::unlink(temporary.c_str());
  }
  return TableSave::kBusy;
}

// ---- Scores kept aside ----------------------------------------------------

namespace {

const std::string kKeptStart = "HIGH-";
const std::string kKeptEnd = ".DAT";

std::string SafeName(const Text& name) {
  std::string out;
  for (char c : name) {
    if (out.size() == 10) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  }
  return out.empty() ? "_" : out;
}

std::string TwoDigits(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", (v % 100 + 100) % 100);
  return buffer;
}

}  // namespace

bool IsKeptScoreName(const std::string& name) {
  return name.size() > kKeptStart.size() + kKeptEnd.size() && name.compare(0, kKeptStart.size(), kKeptStart) == 0 &&
         name.compare(name.size() - kKeptEnd.size(), kKeptEnd.size(), kKeptEnd) == 0;
}

std::string KeepScoreAside(Game& g, int grade, const Text& name, float score) {
  const CalendarTime t = g.con.CalendarNow();
  char year[8];
  std::snprintf(year, sizeof year, "%04d", (t.year % 10000 + 10000) % 10000);
  const std::string stem = kKeptStart + SafeName(name) + "-" + year + TwoDigits(t.month) + TwoDigits(t.day) + "-" +
                           TwoDigits(t.hour) + TwoDigits(t.minute) + TwoDigits(t.second);
  const std::string bytes = std::to_string(grade) + "\r\n" + name + "\r\n" + StandardForm(score) + "\r\n\x1A";
  const std::string folder = g.files.Folder();
  for (int n = 1; n <= 99; ++n) {
    const std::string file = stem + (n == 1 ? "" : "-" + std::to_string(n)) + kKeptEnd;
    const int fd = OpenNoFollow(folder + "/" + file, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw FileError{FileErrorCause(errno), file};
    ShareWithGroup(fd, folder);
    int error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink((folder + "/" + file).c_str());
      throw FileError{FileErrorCause(error), file};
    }
    return file;
  }
  throw FileError{FileErrorCause(EEXIST), stem + kKeptEnd};
}

std::vector<KeptScore> ReadKeptScores(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (IsKeptScoreName(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<KeptScore> kept;
  for (const std::string& name : names) {
    const TableOnDisk t = ReadTableFile(folder + "/" + name);
    if (!t.present || !t.problem.empty() || t.bytes.size() > 4096) continue;
    DataFiles reader(folder);
    reader.ReadFrom(name, t.bytes);
    try {
      KeptScore k;
      k.file = name;
      k.grade = reader.ReadInteger();
      k.name = reader.ReadText();
      const bool nameWhole = !reader.LastItemCut();
      k.score = reader.ReadReal();
      if (k.grade >= 1 && k.grade <= kGrades && nameWhole && reader.LastItemWasNumber()) kept.push_back(k);
    } catch (const FileError&) {
      // Not a file of the game's: passed over.
    }
  }
  return kept;
}

void RemoveKeptScores(const std::string& folder, const std::vector<KeptScore>& kept) {
  for (const KeptScore& k : kept) ::unlink((folder + "/" + k.file).c_str());
}

}  // namespace rs
