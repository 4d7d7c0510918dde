/*
 * Finds the folder the game plays in, gives it the shipped files it lacks and makes it the current
 * folder. The environment and the program's path are gathered into a PlayFolderPlace;
 * ChoosePlayFolder picks a folder from it without changing the disk, SetUpPlayFolder makes and
 * fills that folder, and EnterPlayFolder moves into it. PlayFolderReady checks the current folder,
 * so it must run after that move to judge the chosen one. Failures travel as PlayFolderError,
 * which these last two turn into a printed line and false.
 */
#include "shell/PlayFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "content/files/DataFiles.h"
#include "content/files/FileError.h"
#include "content/files/FileWrite.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/GameState.h"

namespace rs {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayFolderRules =
    "The play folder holds the content files and the high-score table HIGH.DAT.\n"
    "It is the current folder when that holds HIGH.DAT and the grade files\n"
    "GRADE1.DAT-GRADE6.DAT and MAST1.DAT-MAST6.DAT; otherwise $READSPRINT_HOME,\n"
    "or ${XDG_DATA_HOME:-~/.local/share}/readsprint. That folder is made when\n"
    "missing and given every shipped content file it lacks; files that are there\n"
    "are never replaced, so delete one to have the shipped one back.\n";

// A path as it may appear in a one-line report: control bytes shown as '?'.
std::string Shown(const fs::path& path) { return ShownPath(path.string()); }

[[noreturn]] void Fail(const std::string& what, const fs::path& folder, int error) {
  throw PlayFolderError("readsprint: " + what + " " + Shown(folder) + ": " + std::strerror(error));
}

// lstat does not follow links, so a link that leads nowhere also counts as there.
bool Exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Makes every missing folder of `folder`, each with mode 0700.
void MakeFolders(const fs::path& folder) {
  fs::path made;
  for (const fs::path& part : folder) {
    // For /a/b, `made` is /, then /a, then /a/b, so a parent is there before its child is made.
    made /= part;
    struct stat st {};
    if (::stat(made.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) Fail("cannot make the play folder", folder, ENOTDIR);
      continue;
    }
    if (errno != ENOENT) Fail("cannot make the play folder", folder, errno);
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot make the play folder", folder, errno);
    ::chmod(made.c_str(), 0700);  // whatever the umask
  }
}

// Copies `from` to `to` unless `to` is there. The copy is written under a
// temporary name and linked into place, so the play folder never holds half
// a file, and a file that appears meanwhile is kept. Returns whether it copied.
bool CopyIfMissing(const fs::path& from, const fs::path& to, const fs::path& folder) {
  if (Exists(to)) return false;
  std::ifstream in(from, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that cannot be opened leaves `in` failed and ends here. An empty one sets the fail bit
  // of `bytes`, not of `in`, and is copied as an empty file.
  if (!in) throw PlayFolderError("readsprint: cannot read the shipped file " + Shown(from));
  // GRADE1.DAT copied by process 4242 is first written as .GRADE1.DAT.copy-4242. It lies in the
  // play folder itself, since link and rename do not work across file systems.
  const fs::path temporary = folder / ("." + to.filename().string() + ".copy-" + std::to_string(::getpid()));
  ::unlink(temporary.c_str());
  const int fd = OpenNoFollow(temporary, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) Fail("cannot write in the play folder", folder, errno);
  int error = WriteAll(fd, bytes.str());
  bool written = error == 0;
  // Some write errors show only at close. An error from WriteAll is kept instead, as it came
  // first.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    Fail("cannot write in the play folder", folder, error);
  }
  bool copied = true;
  if (::link(temporary.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) {
      copied = false;
    } else if (Exists(to)) {
      copied = false;
    } else if (::rename(temporary.c_str(), to.c_str()) != 0) {  // a file system without links
      // Saved before unlink, which may change errno.
      error = errno;
      ::unlink(temporary.c_str());
      Fail("cannot write in the play folder", folder, error);
    }
  }
  ::unlink(temporary.c_str());
  return copied;
}

// Must stand before kMarkingFiles, which uses it while being initialized: such objects are
// initialized in the order they are written.
const std::string kHighScoreFile = "HIGH.DAT";

// What makes the current folder a play folder.
const std::vector<std::string> kMarkingFiles = [] {
  // HIGH.DAT must stay first: ChoosePlayFolder takes a different missing name to mean that
  // HIGH.DAT is there.
  std::vector<std::string> names = {kHighScoreFile};
  for (const char* stem : {"GRADE", "MAST"})
    for (int grade = 1; grade <= kGrades; ++grade) names.push_back(stem + std::to_string(grade) + ".DAT");
  return names;
}();

// Whether the file `name` of `folder` can be read: "" when it can, else
// the game's word for why not ("File not found", "Permission denied", ...).
std::string Unreadable(const fs::path& folder, const std::string& name) {
  const fs::path path = folder / name;
  // Not blocking: a pipe under a file's name must not stop the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileErrorCause(errno);
  struct stat st {};
  std::string cause;
  // Reading one byte finds errors that opening does not show. An empty file reads 0 bytes, which
  // is no error, and passes.
  char byte = 0;
  if (::fstat(fd, &st) != 0) cause = FileErrorCause(errno);
  else if (!S_ISREG(st.st_mode)) cause = "Not a file";
  else if (::read(fd, &byte, 1) < 0) cause = FileErrorCause(errno);
  ::close(fd);
  return cause;
}

}  // namespace

// Throws for the first file that cannot be read. The high-score table is then read as a table as
// well, and a refusal of it is thrown too; the other files are not looked into further here.
void CheckPlayFolder(const fs::path& folder) {
  for (const std::string& name : PlayFolderFiles()) {
    const std::string cause = Unreadable(folder, name);
    if (!cause.empty()) throw PlayFolderError("readsprint: " + cause + ": " + name);
  }
  DataFiles files(folder.string());
  HighScoreTable table{};
  if (const auto refusal = ReadHighScoreFile(files, kGrades, table))
    throw PlayFolderError("readsprint: " + refusal->Report());
}

bool PlayFolderReady(std::string* problem) {
  try {
    CheckPlayFolder(".");
    return true;
  } catch (const PlayFolderError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    if (problem) *problem = e.what();
    return false;
  }
}

// With six grades these are 6 + 6 + 8 + 6 + 1 = 27 names. CheckPlayFolder wants each of them,
// while the current folder is recognized by the grade files and HIGH.DAT alone.
std::vector<std::string> PlayFolderFiles() {
  std::vector<std::string> names;
  for (const auto& [stem, count] : {std::pair<const char*, int>{"GRADE", kGrades}, {"MAST", kGrades}, {"KEY", 8}, {"RULE", 6}})
    for (int i = 1; i <= count; ++i) names.push_back(stem + std::to_string(i) + ".DAT");
  names.push_back(kHighScoreFile);
  return names;
}

// Tries the current folder, then READSPRINT_HOME, then the data home, and records the reason in
// `why`. The folder chosen by the last two need not exist yet. An empty variable counts as not
// set.
PlayFolder ChoosePlayFolder(const PlayFolderPlace& place) {
  PlayFolder play;
  // The first of HIGH.DAT and the grade files the current folder lacks.
  std::string lacking;
  for (const std::string& name : kMarkingFiles)
    if (!Exists(place.current / name)) {
      lacking = name;
      break;
    }
  if (lacking.empty()) {
    play.chosen = PlayFolder::Chosen::kCurrent;
    play.folder = place.current;
    play.why = "the current folder holds HIGH.DAT and the grade files";
    return play;
  }
  std::string notHere = "the current folder has no HIGH.DAT";
  if (lacking != kHighScoreFile) notHere = "the current folder holds HIGH.DAT but no " + lacking + ", so it is not one";
  if (!place.readsprintHome.empty()) {
    play.chosen = PlayFolder::Chosen::kReadsprintHome;
    play.folder = place.current / place.readsprintHome;  // an absolute path stays itself
    play.why = notHere + "; READSPRINT_HOME names this one";
  } else {
    play.chosen = PlayFolder::Chosen::kDataHome;
    fs::path dataHome = place.xdgDataHome;
    play.why = notHere + "; READSPRINT_HOME is not set, and XDG_DATA_HOME names this one";
    if (dataHome.empty() || dataHome.is_relative()) {  // a relative one is to be ignored
      if (place.home.empty())
        throw PlayFolderError("readsprint: no play folder: neither READSPRINT_HOME nor HOME is set");
      dataHome = fs::path(place.home) / ".local" / "share";
      play.why = notHere + "; READSPRINT_HOME is not set, so the one in ~/.local/share";
    }
    play.folder = dataHome / "readsprint";
  }
  play.folder = play.folder.lexically_normal();
  // /a/b/../c/ is normalized to /a/c/, which has no file name at its end; parent_path drops the
  // slash and gives /a/c. The root has no file name either and is left alone.
  if (!play.folder.has_filename() && play.folder != play.folder.root_path()) play.folder = play.folder.parent_path();
  return play;
}

PlayFolder SetUpPlayFolder(const PlayFolderPlace& place) {
  PlayFolder play = ChoosePlayFolder(place);
  if (play.chosen == PlayFolder::Chosen::kCurrent) return play;
  MakeFolders(play.folder);
  std::vector<fs::path> shipped;
  std::error_code ec;
  if (!place.shipped.empty()) {
    // With `ec`, a shipped folder that cannot be opened gives an empty loop instead of an
    // exception, and nothing is copied.
    for (const auto& entry : fs::directory_iterator(place.shipped, ec))
      if (entry.is_regular_file(ec)) shipped.push_back(entry.path());
  }
  // A directory lists its files in no fixed order; sorting gives the copying, and the list in
  // `copied`, the same order each time.
  std::sort(shipped.begin(), shipped.end());
  for (const fs::path& file : shipped)
    if (CopyIfMissing(file, play.folder / file.filename(), play.folder)) play.copied.push_back(file.filename().string());
  // The game writes HIGH.DAT here: a folder it can only read is no play folder.
  if (::faccessat(AT_FDCWD, play.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    Fail("cannot write in the play folder", play.folder, errno);
  return play;
}

// /usr/games/readsprint looks in /usr/share/games/readsprint, and /usr/bin/readsprint in
// /usr/share/readsprint. An empty path means that no shipped content was found, and
// SetUpPlayFolder then copies nothing.
fs::path ShippedContentFor(const fs::path& program) {
  std::error_code ec;
  const fs::path bin = program.parent_path();
  // Debian keeps a game in games/ and its data in share/games/.
  const fs::path installed = bin.filename() == "games" ? bin.parent_path() / "share" / "games" / "readsprint"
                                                       : bin.parent_path() / "share" / "readsprint";
  if (fs::is_directory(installed, ec)) return installed;
#if defined(RS_BUILD_TREE) && defined(RS_SOURCE_DATA)
  if (fs::equivalent(bin, RS_BUILD_TREE, ec) && fs::is_directory(RS_SOURCE_DATA, ec)) return RS_SOURCE_DATA;
#endif
  return {};
}

PlayFolderPlace PlayFolderPlaceOfThisProgram() {
  PlayFolderPlace place;
  std::error_code ec;
  place.current = fs::current_path(ec);
  if (ec) throw PlayFolderError(std::string("readsprint: no current folder: ") + ec.message());
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  place.readsprintHome = env("READSPRINT_HOME");
  place.xdgDataHome = env("XDG_DATA_HOME");
  place.home = env("HOME");
  if (place.home.empty()) {
    // The account's own entry stands in when HOME is unset or empty. pw_dir points into storage
    // that a later getpwuid may overwrite, so it is copied at once.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) place.home = account->pw_dir;
  }
  // On Linux this link names the running program. When it cannot be read, `shipped` stays empty.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) place.shipped = ShippedContentFor(program);
  return place;
}

// Chooses a folder but does not set it up, so asking for help makes no folder and copies no file.
// A failure to choose becomes a line of the text.
std::string PlayFolderHelp() {
  std::string help = kPlayFolderRules;
  try {
    const PlayFolder play = ChoosePlayFolder(PlayFolderPlaceOfThisProgram());
    help += "Started here, it plays in " + Shown(play.folder) + "\n";
    help += "(" + play.why + ").\n";
  } catch (const PlayFolderError& e) {
    help += std::string(e.what()) + "\n";
  }
  return help;
}

bool EnterPlayFolder(std::string* folder, std::string* problem) {
  try {
    const PlayFolder play = SetUpPlayFolder(PlayFolderPlaceOfThisProgram());
    // From here on, relative file names mean the play folder. `folder` is set only after the move
    // has succeeded.
    if (::chdir(play.folder.c_str()) != 0) Fail("cannot enter the play folder", play.folder, errno);
    if (folder) *folder = play.folder.string();
    return true;
  } catch (const PlayFolderError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    if (problem) *problem = e.what();
    return false;
  }
}

}  // namespace rs
