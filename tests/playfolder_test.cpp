// The play folder: which folder is chosen (the current one with HIGH.DAT
// and the grade files, $READSPRINT_HOME, the XDG data folder), the files
// checked before the game starts, how it is made and filled without
// ever replacing a file, the one-line errors of a folder that cannot be
// used; and the real program choosing it for --check and --help.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "shell/PlayFolder.h"

namespace rs {
namespace {

namespace fs = std::filesystem;
using Chosen = PlayFolder::Chosen;

// A folder is listed in no certain order, so the names are sorted to compare with a fixed list.
// Links and leftover temporary files are listed too, which lets the tests notice anything extra.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// path that cannot be examined gives 0, which matches none of the modes expected here. Links are
// followed.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777u;
}

// A scratch world: shipped files, a current folder without HIGH.DAT and a home.
class PlayFolderTest : public ::testing::Test {
 protected:
  // Every test gets its own folders, and the values of the environment variables go into `place`
  // instead of being set in this process. The READSPRINT_HOME and XDG_DATA_HOME fields are left
  // alone here, for a test to fill.
  void SetUp() override {
    fs::create_directories(root.path() / "shipped");
    fs::create_directories(root.path() / "work");
    fs::create_directories(root.path() / "home");
    for (const auto& [name, bytes] : shippedFiles) root.Write("shipped/" + name, bytes);
    place.current = root.path() / "work";
    place.home = (root.path() / "home").string();
    place.shipped = root.path() / "shipped";
  }
  // Where the XDG rules put a program's data when XDG_DATA_HOME is not usable: .local/share under
  // the home.
  fs::path DefaultFolder() const { return root.path() / "home" / ".local" / "share" / "readsprint"; }

  // Three short files take the place of the real content, enough to test the copying.
  // CheckPlayFolder would refuse them, so its tests use the shipped data instead.
  const std::map<std::string, std::string> shippedFiles = {
      {"GRADE1.DAT", "THE CAT\r\n\x1a"}, {"HIGH.DAT", "NOBODY\r\n 0 \r\n\x1a"}, {"KEY1.DAT", "PRESS 1\r\n"}};
  // Kept in sorted order, because it is compared directly with NamesIn and with the list of copied
  // files.
  const std::vector<std::string> shippedNames = {"GRADE1.DAT", "HIGH.DAT", "KEY1.DAT"};
  // What makes a folder a play folder: HIGH.DAT and the grade files.
  void MakeGradeFiles(const std::string& folder) const {
    // Twelve files, GRADE1.DAT to GRADE6.DAT and MAST1.DAT to MAST6.DAT. One byte each is enough,
    // since choosing the folder looks at their presence and not at their content.
    for (const char* stem : {"GRADE", "MAST"})
      for (int grade = 1; grade <= 6; ++grade) root.Write(folder + "/" + stem + std::to_string(grade) + ".DAT", "X");
  }
  void RemoveGradeFiles(const std::string& folder) const {
    // Removing a file that is not there is no error, so this works from whatever state the last
    // case left.
    for (const char* stem : {"GRADE", "MAST"})
      for (int grade = 1; grade <= 6; ++grade) fs::remove(root.path() / folder / (stem + std::to_string(grade) + ".DAT"));
  }
  test::TempFolder root;
  PlayFolderPlace place;
};

TEST_F(PlayFolderTest, TheFolderIsChosenInItsOrder) {
  const fs::path r = root.path();
  struct Case {
    const char* what;
    int here;               // the current folder holds: 0 nothing, 1 HIGH.DAT alone,
                            // 2 HIGH.DAT and the grade files but MAST4.DAT, 3 all of them
    std::string readsprintHome, xdgDataHome, home;
    Chosen chosen;
    fs::path folder;
  };
  const std::string home = (r / "home").string();
  // Most cases fill in several variables at once, so that each shows which one wins and not only
  // that it works alone.
  const Case cases[] = {
      {"the current folder with HIGH.DAT and the grade files wins over everything", 3, (r / "rh").string(),
       (r / "x").string(), home, Chosen::kCurrent, r / "work"},
      {"a HIGH.DAT alone is some other program's", 1, (r / "rh").string(), "", home, Chosen::kReadsprintHome, r / "rh"},
      {"so is one without every grade file", 2, "", "", home, Chosen::kDataHome, DefaultFolder()},
      {"READSPRINT_HOME before the data folder", 0, (r / "rh").string(), (r / "x").string(), home,
       Chosen::kReadsprintHome, r / "rh"},
      {"READSPRINT_HOME relative to the current folder", 0, "class3/", "", home, Chosen::kReadsprintHome,
       r / "work" / "class3"},
      {"XDG_DATA_HOME", 0, "", (r / "x").string(), home, Chosen::kDataHome, r / "x" / "readsprint"},
      {"the default data folder", 0, "", "", home, Chosen::kDataHome, DefaultFolder()},
      {"a relative XDG_DATA_HOME is ignored", 0, "", "data", home, Chosen::kDataHome, DefaultFolder()},
      {"XDG_DATA_HOME needs no home", 0, "", (r / "x").string(), "", Chosen::kDataHome, r / "x" / "readsprint"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty current folder and builds up: 1 writes HIGH.DAT, 2 and 3 add
    // the twelve grade files, and 2 then takes MAST4.DAT away again. Without the clearing, files
    // of an earlier case would decide a later one.
    fs::remove(r / "work" / "HIGH.DAT");
    RemoveGradeFiles("work");
    if (c.here >= 1) root.Write("work/HIGH.DAT", "X");
    if (c.here >= 2) MakeGradeFiles("work");
    if (c.here == 2) fs::remove(r / "work" / "MAST4.DAT");
    place.readsprintHome = c.readsprintHome;
    place.xdgDataHome = c.xdgDataHome;
    place.home = c.home;
    const PlayFolder play = ChoosePlayFolder(place);
    EXPECT_EQ(play.chosen, c.chosen) << c.what;
    // Paths compare element by element, and a trailing slash counts as an empty last element. So
    // "class3/" must come back as work/class3, without its slash.
    EXPECT_EQ(play.folder, c.folder) << c.what;
  }
  EXPECT_FALSE(fs::exists(r / "rh"));  // choosing touches nothing
  EXPECT_FALSE(fs::exists(r / "x"));
}

TEST_F(PlayFolderTest, AHighScoreLinkMakesTheCurrentFolderThePlayFolder) {
  // A class's shared table, linked in; even while its target is away.
  fs::create_symlink(root.path() / "class" / "SHARED.DAT", root.path() / "work" / "HIGH.DAT");
  // The link's target does not exist, as no "class" folder was made. The choice must therefore
  // look at the link itself; following it would find no HIGH.DAT.
  MakeGradeFiles("work");
  // Taken after the link and the grade files are in place, so that any later difference is the
  // work of SetUpPlayFolder.
  const std::vector<std::string> before = NamesIn(root.path() / "work");
  const PlayFolder play = SetUpPlayFolder(place);
  EXPECT_EQ(play.chosen, Chosen::kCurrent);
  EXPECT_TRUE(play.copied.empty());
  // The link and twelve grade files make 13, which also shows that the listing counts a broken
  // link.
  EXPECT_EQ(before.size(), 13u);
  EXPECT_EQ(NamesIn(root.path() / "work"), before);  // nothing copied into it
  EXPECT_FALSE(fs::exists(DefaultFolder()));
}

TEST_F(PlayFolderTest, WithoutAHomeThereIsNoPlayFolder) {
  // The fixture gives no READSPRINT_HOME or XDG_DATA_HOME, so with the home gone as well no
  // candidate remains.
  place.home.clear();
  try {
    ChoosePlayFolder(place);
    FAIL() << "no error";
  } catch (const PlayFolderError& e) {
    EXPECT_STREQ(e.what(), "readsprint: no play folder: neither READSPRINT_HOME nor HOME is set");
  }
}

TEST(PlayFolderCheck, EveryFileTheGameReadsIsThereReadableAndHighDatReadsWhole) {
  struct Case {
    const char* what;
    // Changes a fresh copy of the shipped data, one fault a case, so the report can only be about
    // that fault.
    std::function<void(const test::TempFolder&)> spoil;
    std::string report;  // "" when the folder passes
  };
  const Case cases[] = {
      {"the shipped content", [](const test::TempFolder&) {}, ""},
      {"a help page missing", [](const test::TempFolder& f) { fs::remove(f.path() / "KEY3.DAT"); },
       "readsprint: File not found: KEY3.DAT"},
      {"a rules page missing", [](const test::TempFolder& f) { fs::remove(f.path() / "RULE6.DAT"); },
       "readsprint: File not found: RULE6.DAT"},
      {"a grade file that is a folder",
       [](const test::TempFolder& f) {
         // The file must go first, as a folder cannot be made under a name already taken.
         fs::remove(f.path() / "MAST2.DAT");
         fs::create_directory(f.path() / "MAST2.DAT");
       },
       "readsprint: Not a file: MAST2.DAT"},
      {"a link to nowhere",
       [](const test::TempFolder& f) {
         fs::remove(f.path() / "GRADE5.DAT");
         fs::create_symlink(f.path() / "gone", f.path() / "GRADE5.DAT");
       },
       "readsprint: File not found: GRADE5.DAT"},
      {"a pipe does not stop the start",
       [](const test::TempFolder& f) {
         // Opening a pipe for reading blocks until something opens it for writing, and nothing
         // here does. A check that opened the file before looking at its kind would hang this
         // test.
         fs::remove(f.path() / "KEY8.DAT");
         ::mkfifo((f.path() / "KEY8.DAT").c_str(), 0600);
       },
       "readsprint: Not a file: KEY8.DAT"},
      {"HIGH.DAT missing", [](const test::TempFolder& f) { fs::remove(f.path() / "HIGH.DAT"); },
       "readsprint: File not found: HIGH.DAT"},
      {"HIGH.DAT of another program", [](const test::TempFolder& f) { f.Write("HIGH.DAT", "[scores]\r\n"); },
       "readsprint: Too few entries on line 2: HIGH.DAT"},
      {"HIGH.DAT with LF line ends",
       [](const test::TempFolder& f) {
         // Drops every CR and keeps the LFs, so the entries are all still there and only the line
         // ends are wrong.
         std::string bytes = f.Read("HIGH.DAT"), lf;
         for (char ch : bytes)
           if (ch != '\r') lf += ch;
         f.Write("HIGH.DAT", lf);
       },
       "readsprint: Line ends are LF, not CR LF, on line 1: HIGH.DAT"},
  };
  for (const Case& c : cases) {
    test::TempFolder folder;
    folder.CopyShippedData();
    c.spoil(folder);
    // Stays empty when nothing is thrown, which is how a folder that passes is written in the
    // table.
    std::string report;
    try {
      CheckPlayFolder(folder.path());
    } catch (const PlayFolderError& e) {
      report = e.what();
    }
    EXPECT_EQ(report, c.report) << c.what;
  }
}

TEST(PlayFolderCheck, TheFilesCheckedAreTheGamesOwn) {
  const std::vector<std::string> files = PlayFolderFiles();
  // HIGH.DAT, the twelve grade files and fourteen more, the help and rules pages among them. A
  // file added to the game has to be added to the data folder and to this number.
  EXPECT_EQ(files.size(), 27u);
  std::vector<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(fs::path(RS_SOURCE_DIR) / "data"))
    shipped.push_back(entry.path().filename().string());
  std::sort(shipped.begin(), shipped.end());
  // Sorted in a copy because only the set of names matters here, not the order in which they are
  // checked.
  std::vector<std::string> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, shipped);  // every shipped file, and nothing the game does not ship
}

TEST_F(PlayFolderTest, AMissingFolderIsMadePrivateAndGivenEveryShippedFile) {
  // With a mask of 0 nothing is taken from the mode asked for, so 0700 below can only come from
  // the code itself. The mask belongs to the whole process, so the old one is put back right after
  // the call.
  const mode_t mask = ::umask(0);  // the folders are private whatever the umask
  const PlayFolder play = SetUpPlayFolder(place);
  ::umask(mask);
  EXPECT_EQ(play.folder, DefaultFolder());
  EXPECT_EQ(play.copied, shippedNames);
  EXPECT_EQ(NamesIn(play.folder), shippedNames);  // and no temporary file left behind
  for (const auto& [name, bytes] : shippedFiles) EXPECT_EQ(root.Read("home/.local/share/readsprint/" + name), bytes);
  // Every level that had to be made is checked, not only the last: the parents must be as private
  // as the play folder.
  for (const fs::path& made : {root.path() / "home" / ".local", root.path() / "home" / ".local" / "share", DefaultFolder()})
    EXPECT_EQ(ModeOf(made), 0700u) << made;
  // SetUp made the home before the mask was changed; 0755 is 0777 less the usual mask of 022.
  EXPECT_EQ(ModeOf(root.path() / "home"), 0755u);  // a folder that was there keeps its mode
}

TEST_F(PlayFolderTest, AFileThatIsThereIsNeverReplaced) {
  const fs::path folder = root.path() / "teacher";
  place.readsprintHome = folder.string();
  // The mode is set in a separate step because the one given at creation is cut by the umask. 0750
  // differs from the 0700 of folders the code makes, so a changed mode would show.
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0750);
  root.Write("teacher/HIGH.DAT", "PAT\r\n 900 \r\n\x1a");             // the class's scores
  root.Write("teacher/GRADE1.DAT", "");                               // even an empty file
  // A test that follows links would call this name free, and writing through the link would then
  // create nowhere.DAT. Both are ruled out below.
  fs::create_symlink(root.path() / "nowhere.DAT", folder / "KEY1.DAT");  // even a broken link
  PlayFolder play = SetUpPlayFolder(place);
  EXPECT_EQ(play.chosen, Chosen::kReadsprintHome);
  // All three shipped names are taken, one by a file with content, one by an empty file and one by
  // a broken link, so nothing is left to copy.
  EXPECT_TRUE(play.copied.empty());
  EXPECT_EQ(root.Read("teacher/HIGH.DAT"), "PAT\r\n 900 \r\n\x1a");
  EXPECT_EQ(root.Read("teacher/GRADE1.DAT"), "");
  EXPECT_TRUE(fs::is_symlink(folder / "KEY1.DAT"));
  EXPECT_FALSE(fs::exists(root.path() / "nowhere.DAT"));
  EXPECT_EQ(ModeOf(folder), 0750u);  // a folder that was there keeps its mode

  // A file deleted from the play folder comes back at the next start, alone.
  fs::remove(folder / "GRADE1.DAT");
  // The folder is filled up at each start and not only when it is made. The list of copied files
  // names just the one that was lacking.
  play = SetUpPlayFolder(place);
  EXPECT_EQ(play.copied, std::vector<std::string>{"GRADE1.DAT"});
  EXPECT_EQ(root.Read("teacher/GRADE1.DAT"), shippedFiles.at("GRADE1.DAT"));
  EXPECT_EQ(root.Read("teacher/HIGH.DAT"), "PAT\r\n 900 \r\n\x1a");
}

// Runs `body` in a child process, as the ordinary user nobody when asked
// (root may write anywhere); returns the error it reported, "no error", or
// "skip" when the child could not become that user.
std::string ErrorInChild(const std::function<void()>& body, bool asOrdinaryUser) {
  // The child's memory is its own, so its report has to come back through a pipe.
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  // A separate process is needed because a root process that gives up its user cannot take it
  // back; the tests after this one would run as nobody.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string report = "no error";
    // The group is changed before the user, since after setuid the process may no longer change
    // its group. A test run that is not root already has an ordinary user and goes on as it is.
    if (asOrdinaryUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) report = "skip";
    if (report != "skip") {
      try {
        body();
      } catch (const PlayFolderError& e) {
        report = e.what();
      }
    }
    (void)!::write(fds[1], report.data(), report.size());
    // Ends the child without destructors or exit handlers. Otherwise it would run the cleanup of
    // objects that the parent still uses and go on into the test framework's own code.
    std::_Exit(0);
  }
  ::close(fds[1]);
  // The parent's copy of the write end had to be closed first: read reports the end of the data
  // only when no write end is open.
  std::string report;
  char buffer[512];
  // Reads until the child's end closes, and only then waits for the child, so a long report cannot
  // block it on a full pipe.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return report;
}

TEST_F(PlayFolderTest, AFolderThatCannotBeUsedGivesOneLineNamingIt) {
  const fs::path r = root.path();
  ::chmod(r.c_str(), 0755);  // the ordinary user may look in
  // A plain file where a folder is needed fails even for root, which is why those two cases do not
  // change the user.
  root.Write("file", "not a folder");
  fs::create_directory(r / "locked");
  fs::create_directory(r / "full");
  for (const auto& name : shippedNames) root.Write("full/" + name, "OURS");
  // Done after the files are written, since 0555 lets an ordinary user list and enter a folder but
  // create nothing in it. Root is not held back by these bits, hence asUser in the three cases
  // that rely on them.
  for (const char* dir : {"locked", "full", "shipped"}) ::chmod((r / dir).c_str(), 0555);
  // The shipped files must stay readable for the ordinary user, or a case could fail on reading
  // them and not on the play folder.
  for (const auto& name : shippedNames) ::chmod((r / "shipped" / name).c_str(), 0644);
  struct Case {
    const char* what;
    fs::path folder;
    bool asUser;
    std::string report;
  };
  const Case cases[] = {
      {"a folder under a file", r / "file" / "play", false,
       "readsprint: cannot make the play folder " + (r / "file" / "play").string() + ": Not a directory"},
      {"a file in the folder's place", r / "file", false,
       "readsprint: cannot make the play folder " + (r / "file").string() + ": Not a directory"},
      {"a folder that cannot be made", r / "locked" / "play", true,
       "readsprint: cannot make the play folder " + (r / "locked" / "play").string() + ": Permission denied"},
      {"a read-only folder lacking files", r / "locked", true,
       "readsprint: cannot write in the play folder " + (r / "locked").string() + ": Permission denied"},
      {"a read-only folder with every file: HIGH.DAT could not be saved", r / "full", true,
       "readsprint: cannot write in the play folder " + (r / "full").string() + ": Permission denied"},
  };
  for (const Case& c : cases) {
    place.readsprintHome = c.folder.string();
    // Only the report and changes on disk come back from the child; what SetUpPlayFolder returns
    // is lost there.
    const std::string report = ErrorInChild([&] { SetUpPlayFolder(place); }, c.asUser);
    // Where the user cannot be changed the case is passed over, as root would be allowed to write
    // and no error would come.
    if (report == "skip") continue;
    EXPECT_EQ(report, c.report) << c.what;
  }
  // A refused folder must be left as it was: no file, whole or partial, in the locked one and the
  // old bytes in the full one.
  EXPECT_EQ(NamesIn(r / "locked"), std::vector<std::string>{});
  for (const auto& name : shippedNames) EXPECT_EQ(root.Read("full/" + name), "OURS");
  // Taking entries out of a folder needs write permission on it, so the modes are opened again for
  // the scratch folder to be cleared.
  for (const char* dir : {"locked", "full", "shipped"}) ::chmod((r / dir).c_str(), 0755);
}

TEST_F(PlayFolderTest, ControlBytesInTheFolderNameAreNotPrinted) {
  // The name holds an escape byte followed by [2J, which together would clear a terminal if
  // printed as they are.
  place.readsprintHome = (root.path() / "file\x1b[2J" / "play").string();
  // A plain file in the place of the parent folder makes the creation fail, and so brings the name
  // into an error message.
  root.Write("file\x1b[2J", "");
  try {
    SetUpPlayFolder(place);
    FAIL() << "no error";
  } catch (const PlayFolderError& e) {
    // Only the control byte becomes a question mark; the printable [2J after it stays, so the
    // folder can still be recognised.
    EXPECT_EQ(std::string(e.what()),
              "readsprint: cannot make the play folder " + root.str() + "/file?[2J/play: Not a directory");
  }
}

TEST_F(PlayFolderTest, TheShippedFilesAreFoundBesideTheProgram) {
  const fs::path r = root.path();
  fs::create_directories(r / "opt" / "bin");
  fs::create_directories(r / "opt" / "share" / "readsprint");
  fs::create_directories(r / "copied" / "bin");
  // The program's folder, bin, is replaced by share/readsprint under the same parent, so an
  // installation can be moved as a whole.
  EXPECT_EQ(ShippedContentFor(r / "opt" / "bin" / "readsprint"), r / "opt" / "share" / "readsprint");
  // With no share folder beside it the result is an empty path, not a guess at a place that does
  // not exist.
  EXPECT_EQ(ShippedContentFor(r / "copied" / "bin" / "readsprint"), fs::path());
  // Debian's places for a game.
  fs::create_directories(r / "usr" / "games");
  fs::create_directories(r / "usr" / "share" / "games" / "readsprint");
  // Both places exist now, so the next check shows that a program in usr/games prefers
  // share/games/readsprint to share/readsprint.
  fs::create_directories(r / "usr" / "share" / "readsprint");
  EXPECT_EQ(ShippedContentFor(r / "usr" / "games" / "readsprint"), r / "usr" / "share" / "games" / "readsprint");
  // The program in its build folder plays with the source tree's data.
  EXPECT_EQ(ShippedContentFor(RS_BINARY), fs::path(RS_SOURCE_DIR) / "data");
}

// --- The real program ---------------------------------------------------------

struct Ran {
  // -1 until the program has been run; afterwards its exit status, or 128 plus the signal that
  // ended it.
  int status = -1;
  std::string out, err;
};

// Runs the game's program in `folder` with exactly the environment given.
Ran RunProgramIn(const fs::path& folder, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The output goes to a scratch folder of its own, because the tests list `folder` afterwards and
  // two extra files there would spoil the comparison.
  test::TempFolder io;
  const std::string out = io.str() + "/out", err = io.str() + "/err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard input is never a terminal here, whatever the tests are started from. A later test
    // counts on the refusal this brings.
    const int in = ::open("/dev/null", O_RDONLY);
    // Statuses 120 and 121 stand for a child that could not be prepared or a program that could
    // not be started, apart from the 0, 1 and 2 that the tests expect of the game.
    if (o < 0 || e < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::chdir(folder.c_str()) != 0)
      std::_Exit(120);
    // execve wants arrays of char pointers closed by a null. They point into the caller's strings,
    // which live until the call, and the casts are for its signature only.
    std::vector<char*> argv{const_cast<char*>(RS_BINARY)}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    argv.push_back(nullptr);
    // The list holds just what the test gave, so a HOME or READSPRINT_HOME of the person running
    // the tests cannot reach the game.
    envp.push_back(nullptr);
    ::execve(RS_BINARY, argv.data(), envp.data());
    // Reached only when execve fails, as it does not return otherwise.
    std::_Exit(121);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Ran run;
  // A program ended by signal 11, for instance, gives 139, so a crash cannot pass for an ordinary
  // exit status.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read after the wait, when the program has written everything it will write.
  run.out = io.Read("out");
  run.err = io.Read("err");
  return run;
}

// Without a line end find gives npos, and substr then returns the whole text; an empty output
// gives an empty line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(PlayFolderProgram, CheckWithoutAFolderChecksThePlayFolder) {
  test::TempFolder world;
  const fs::path r = world.path();
  fs::create_directories(r / "home");
  fs::create_directories(r / "teacher");
  test::TempFolder own;
  // A complete set of files makes this folder a play folder by itself, so it wins as the current
  // one even with READSPRINT_HOME set.
  own.CopyShippedData();
  const std::string home = "HOME=" + (r / "home").string();
  const fs::path dataHome = r / "home" / ".local" / "share" / "readsprint";
  struct Case {
    const char* what;
    fs::path current;
    std::vector<std::string> env;
    fs::path checked;
  };
  const Case cases[] = {
      {"a teacher's folder with HIGH.DAT", own.path(), {home, "READSPRINT_HOME=" + (r / "teacher").string()},
       own.path()},
      {"READSPRINT_HOME", r, {home, "READSPRINT_HOME=" + (r / "teacher").string()}, r / "teacher"},
      {"XDG_DATA_HOME", r, {home, "XDG_DATA_HOME=" + (r / "xdg").string()}, r / "xdg" / "readsprint"},
      {"the default", r, {home}, dataHome},
  };
  std::vector<std::string> shipped;
  // The expected names come from the source tree, so a new data file needs no change here.
  for (const auto& entry : fs::directory_iterator(fs::path(RS_SOURCE_DIR) / "data"))
    shipped.push_back(entry.path().filename().string());
  std::sort(shipped.begin(), shipped.end());
  for (const Case& c : cases) {
    // With --check the play folder is chosen, made and filled first, as for a game, and then
    // checked. So the folders that did not exist hold every shipped file afterwards.
    const Ran run = RunProgramIn(c.current, {"--check"}, c.env);
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
    EXPECT_EQ(FirstLine(run.out), "Content check of the folder " + c.checked.string()) << c.what;
    EXPECT_EQ(NamesIn(c.checked), shipped) << c.what;
  }
  EXPECT_EQ(NamesIn(r / "teacher"), shipped);  // made by the second case, not the first
  // The xdg folder itself was missing too, and a parent made on the way is as private as the play
  // folder.
  EXPECT_EQ(ModeOf(r / "xdg"), 0700u);
}

// The game itself, started on a terminal of its own: the bytes it writes.
std::pair<int, std::string> GameOnPty(const fs::path& folder, const std::vector<std::string>& env) {
  int master = -1;
  // The child gets the new terminal as its standard input, output and error. The program therefore
  // takes itself to be on a real screen, and its errors and its drawing arrive in one stream.
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return {-1, ""};
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) std::_Exit(120);
    std::vector<char*> argv{const_cast<char*>(RS_BINARY), nullptr}, envp;
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    ::execve(RS_BINARY, argv.data(), envp.data());
    std::_Exit(121);
  }
  std::string bytes;
  char buffer[512];
  // When the program has ended, a read on this side gives 0 or, on Linux, an error; both end the
  // loop. No key is ever sent, so this suits only runs that end by themselves.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), bytes};
}

TEST(PlayFolderProgram, AnUnusablePlayFolderEndsTheProgramWithOneLine) {
  test::TempFolder world;
  // An empty plain file, so that the folder named under it cannot be made, whichever user runs the
  // tests.
  world.Write("file", "");
  const std::string folder = world.str() + "/file/play";
  const std::vector<std::string> env = {"HOME=" + world.str(), "READSPRINT_HOME=" + folder, "TERM=xterm"};
  const std::string line = "readsprint: cannot make the play folder " + folder + ": Not a directory";
  const Ran check = RunProgramIn(world.path(), {"--check"}, env);
  EXPECT_EQ(check.status, 1);
  // The error goes to standard error alone, and the report on the content is not begun.
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, line + "\n");
  const auto [status, bytes] = GameOnPty(world.path(), env);
  // The game without arguments must fail just as --check does, with the same status and the same
  // line.
  EXPECT_EQ(status, 1);
  // The program writes a plain LF; the terminal turns it into CR LF, hence the different ending
  // from the run above.
  EXPECT_EQ(bytes, line + "\r\n");  // before the screen was touched
}

TEST(PlayFolderProgram, HelpSaysWhereThePlayFolderIs) {
  test::TempFolder world;
  // XDG_DATA_HOME is used before HOME, so the home that does not exist does no harm.
  const Ran run = RunProgramIn(world.path(), {"--help"}, {"HOME=/nowhere", "XDG_DATA_HOME=" + world.str()});
  EXPECT_EQ(run.status, 0);
  // The text is compared with its line breaks, so wrapping the help differently means changing
  // these strings too.
  EXPECT_NE(run.out.find("It is the current folder when that holds HIGH.DAT and the grade files\n"
                         "GRADE1.DAT-GRADE6.DAT and MAST1.DAT-MAST6.DAT; otherwise $READSPRINT_HOME,\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("Started here, it plays in " + world.str() + "/readsprint\n"
                         "(the current folder has no HIGH.DAT; READSPRINT_HOME is not set, and XDG_DATA_HOME names "
                         "this one).\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(world.path() / "readsprint"));  // --help makes nothing
}

TEST(PlayFolderProgram, AnUnrelatedHighDatDoesNotMakeAPlayFolder) {
  // Some other program's HIGH.DAT among a user's files.
  test::TempFolder world;
  // HIGH.DAT alone does not make a play folder, and its content is not one the game could read.
  // Were it chosen, --check would report an error about this file.
  world.Write("HIGH.DAT", "[scores]\r\nace=100\r\n");
  world.Write("notes.txt", "hello");
  const std::string own = world.str() + "/own";
  const std::vector<std::string> env = {"HOME=/nowhere", "READSPRINT_HOME=" + own, "TERM=xterm"};
  const Ran help = RunProgramIn(world.path(), {"--help"}, env);
  // The help gives the reason for passing the folder over by naming a file that is lacking, here
  // GRADE1.DAT.
  EXPECT_NE(help.out.find("Started here, it plays in " + own + "\n(the current folder holds HIGH.DAT but no "
                          "GRADE1.DAT, so it is not one; READSPRINT_HOME names this one).\n"),
            std::string::npos)
      << help.out;
  // Unlike --help, this run makes the folder named by READSPRINT_HOME and fills it.
  const Ran check = RunProgramIn(world.path(), {"--check"}, env);
  EXPECT_EQ(FirstLine(check.out), "Content check of the folder " + own);
  EXPECT_EQ(world.Read("HIGH.DAT"), "[scores]\r\nace=100\r\n");  // left alone
  // The game itself plays there too: past the check, it asks for a
  // terminal (standard input is not one here).
  const Ran game = RunProgramIn(world.path(), {"--terminal"}, env);
  EXPECT_EQ(game.err, "readsprint: standard input and output must be a terminal\n");
  // Status 2 tells a missing terminal apart from the 1 of a folder or file that cannot be used.
  EXPECT_EQ(game.status, 2);
}

TEST(PlayFolderProgram, ABadFileEndsTheProgramBeforeTheScreenIsTouched) {
  test::TempFolder folder;
  folder.CopyShippedData();
  struct Case {
    const char* what;
    // Works on the one folder that all cases share, not on a fresh copy each time.
    std::function<void()> spoil;
    std::string line;
  };
  const Case cases[] = {
      {"HIGH.DAT of too few entries", [&] { folder.Write("HIGH.DAT", "NOBODY\r\n 0 \r\n\x1a"); },
       "readsprint: Too few entries on line 3: HIGH.DAT"},
      {"a help page gone", [&] { fs::remove(folder.path() / "KEY1.DAT"); }, "readsprint: File not found: KEY1.DAT"},
  };
  // Saved before the first case spoils it.
  const std::string shippedHigh = folder.Read("HIGH.DAT");
  for (const Case& c : cases) {
    // Without this the second case would still meet the short HIGH.DAT and could report that
    // instead. Only HIGH.DAT is restored: KEY1.DAT stays deleted, so the case that removes it has
    // to come last.
    folder.Write("HIGH.DAT", shippedHigh);
    c.spoil();
    const std::vector<std::string> env = {"HOME=/nowhere", "TERM=xterm", "LANG=C.UTF-8"};
    // The folder is the current one and still has HIGH.DAT and all grade files, so it is chosen
    // itself. Nothing is copied into a folder chosen that way, and so the lost page is an error
    // and does not come back.
    const auto [status, bytes] = GameOnPty(folder.path(), env);
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_EQ(bytes, c.line + "\r\n") << c.what;  // one line, and not a byte of the screen
  }
}

}  // namespace
}  // namespace rs
