// A play folder that a class shares: classmates' links, saves at the same
// moment where the folder lock does nothing, a table that cannot be read,
// the limits on what is read, and what reaches the terminal.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "content/checker/ContentChecker.h"
#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "highscores/FolderLock.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "results/ProgressLog.h"
#include "results/ProgressHtml.h"
#include "results/ProgressReport.h"

namespace rs {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::TempFolder;
using test::VirtualGame;

// Grade g, slot s (0 lowest): "G<g>S<s>" with 100 * (s + 1) points.
std::string TableBytes(const std::vector<std::pair<int, std::pair<std::string, int>>>& replaced = {}) {
  // `replaced` swaps single entries and is keyed by grade times ten plus slot: 32 means grade 3,
  // slot 2. An unreplaced entry takes 13 bytes ("G3S2", CR LF, " 300 ", CR LF), so the 30 entries
  // and the closing 0x1A byte make 391 bytes.
  std::string out;
  for (int g = 1; g <= 6; ++g)
    for (int s = 0; s < 5; ++s) {
      std::string name = "G" + std::to_string(g) + "S" + std::to_string(s);
      int score = 100 * (s + 1);
      for (const auto& [at, entry] : replaced)
        if (at == g * 10 + s) std::tie(name, score) = entry;
      out += name + "\r\n " + std::to_string(score) + " \r\n";
    }
  return out + "\x1A";
}

// The table a file holds, read as the game reads it: "NAME SCORE" per
// slot, grade by grade.
std::vector<std::string> TableIn(const std::string& folder) {
  // A fresh game is built for each call, so the result shows what the file holds now and not what
  // an earlier game still has in memory. The grade count is set before the load because no sign-in
  // runs here to set it.
  VirtualConsole vc;
  Game g(vc.console(), folder);
  g.st.GradeCount = 6;
  LoadHighScores(g);
  std::vector<std::string> out;
  for (int grade = 1; grade <= 6; ++grade)
    for (int s = 0; s < 5; ++s)
      out.push_back(g.st.HighScores.HighName[grade][s] + " " +
                    std::to_string(static_cast<int>(g.st.HighScores.HighScore[grade][s])));
  return out;
}

bool TableHolds(const std::vector<std::string>& table, int grade, const std::string& entry) {
  // `table` must have the layout TableIn returns, five entries per grade: grade 3 covers the
  // indexes 10 to 14. A match in any of the five slots counts, so callers need not know how the
  // entries were ordered.
  for (int s = 0; s < 5; ++s)
    if (table[static_cast<std::size_t>((grade - 1) * 5 + s)] == entry) return true;
  return false;
}

// A directory iterator gives names in no fixed order, so they are sorted before tests compare them
// with a written list. The order is by byte: "." comes before capitals, and "HIGH-" before
// "HIGH.DAT".
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A game that has signed in: the table read then is in memory.
struct SignedInGame : VirtualGame {
  // The table must be in the folder before it is loaded. A test that damages the file afterwards
  // therefore still ranks against the sound table in memory, where the best score of each grade is
  // 500.
  SignedInGame() {
    StartUpState();
    folder.Write("HIGH.DAT", TableBytes());
    st().GradeCount = 6;
    LoadHighScores(game);
  }
  // The space is queued before the run, so that a wait for a key during the ranking finds one. The
  // outcome says how the run ended; what the player saw is read from the screen afterwards.
  Outcome Rank(const std::string& name, float score, int grade) {
    st().CandidateName = name;
    st().CandidateScore = score;
    st().CandidateGrade = static_cast<float>(grade);
    vc.Type(keys::kSpace);
    return Run([&] { RankCandidate(game); });
  }
};

// ---- Saves at the same moment without a working lock ----------------------

// `games` games rank at the same moment (processes of their own, let go
// together) into one folder whose lock does nothing; every entry must be
// in the table afterwards, and nothing of the saves left beside it.
void SavesAtOnceKeepEveryEntry(int games, int trials) {
  // Set before any fork, so that each child process inherits the switched-off lock.
  FolderLock::TakeNoLocks(true);
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(testing::Message() << games << " games, trial " << trial);
    TempFolder folder;
    folder.Write("HIGH.DAT", TableBytes());
    // The pipe is a starting gate. Nobody writes to it: a read returns only when the last write
    // end is closed, which the parent does after the last fork. Each child must close its own copy
    // of the write end first, or its read would wait for itself for ever.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < games; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);  // until every game is ready
        VirtualConsole vc;
        Game g(vc.console(), folder.str());
        g.st.BlankLine = std::string(36, ' ');
        g.st.CandidateName = "P" + std::to_string(i);
        g.st.CandidateScore = static_cast<float>(1000 + i);
        // No entry may be pushed out by the others, or a correct save would look like a lost one.
        // Up to five games fit into the five slots of grade 3; eight games spread out as grades 1
        // to 6, then 1 and 2, at most two in each. Scores from 1000 up beat all the stored ones,
        // which end at 500.
        g.st.CandidateGrade = static_cast<float>(games <= 5 ? 3 : 1 + i % 6);
        vc.Type(keys::kSpace);
        int status = 0;
        try {
          RankCandidate(g);
          // The exit status carries the result to the parent: 0 for a stored score, 2 for another
          // message on the screen, 3 for an exception.
          if (vc.Screen().RowText(11, 3, 33) != "TO THE STORED LIST OF WINNERS!!") status = 2;
        } catch (...) {
          status = 3;
        }
        // Ends the child without running destructors, so its copies of the temporary folder and of
        // the test's other objects are not torn down while the sibling processes still use the
        // folder.
        std::_Exit(status);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // all go
    // All children are reaped before the table is read, so no save can still be under way when the
    // entries are checked.
    for (pid_t pid : children) {
      int status = -1;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const std::vector<std::string> table = TableIn(folder.str());
    for (int i = 0; i < games; ++i)
      EXPECT_TRUE(TableHolds(table, games <= 5 ? 3 : 1 + i % 6, "P" + std::to_string(i) + " " + std::to_string(1000 + i)))
          << "P" << i << " lost";
    // The list must be exactly the table: besides temporary and claim files, not even the lock
    // file may be there, since no lock was taken.
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"HIGH.DAT"});
    // One failed trial is enough to report. The break leaves only the loop, so the lock is still
    // switched on again below for the tests that follow in this process.
    if (::testing::Test::HasFailure()) break;
  }
  FolderLock::TakeNoLocks(false);
}

// Both games enter grade 3, so each save has to take in the other's entry within the same five
// slots.
TEST(SharedFolder, TwoSavesAtOnceWithoutALockKeepBothEntries) { SavesAtOnceKeepEveryEntry(2, 50); }

// The games spread over all six grades but share one file, so a save that wrote back an old copy
// of the table would lose entries of grades it never touched.
TEST(SharedFolder, EightSavesAtOnceWithoutALockKeepEveryEntry) { SavesAtOnceKeepEveryEntry(8, 50); }

// ---- A table that cannot be read ------------------------------------------

TEST(SharedFolder, ATableThatCannotBeReadIsNeverWrittenOverAndTheScoreIsKeptAside) {
  const std::string whole = TableBytes();
  std::string lfOnly;
  for (char c : whole)
    if (c != '\r') lfOnly += c;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  // Each case spoils the table in its own way. The cut at 200 bytes falls inside the sixteenth
  // entry, as 15 entries take 195 bytes. The resize to 16 GB keeps the table's bytes at the front
  // and only extends the file, so a reader that checked nothing but the beginning would be fooled.
  const Case cases[] = {
      {"cut short", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << whole.substr(0, 200); }},
      {"a name too long", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(300, 'A') + whole; }},
      {"line ends of LF alone", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << lfOnly; }},
      {"16 GB", [](const fs::path& p) { fs::resize_file(p, std::uintmax_t{16} << 30); }},
      {"a folder in its place", [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, and before the damage, so the game has the good table in memory and
    // can still tell that 850 is the highest score.
    SignedInGame vg;
    const fs::path high = vg.folder.path() / "HIGH.DAT";
    c.damage(high);
    const bool isFile = fs::is_regular_file(high);
    const auto size = isFile ? fs::file_size(high) : 0;
    // The bytes are kept for comparison only when the file is small. For the 16 GB file the size
    // alone is compared, and for the folder just its kind; in both cases `before` stays empty.
    const std::string before = isFile && size < 100000 ? vg.folder.Read("HIGH.DAT") : "";

    // The name holds a slash and an escape byte on purpose: neither may get into a file name, yet
    // the stored entry must keep both.
    EXPECT_EQ(vg.Rank("Zo/e\x1b", 850.0f, 3).kind, Outcome::kReturned);
    const TextScreen& screen = vg.vc.Screen();
    EXPECT_EQ(screen.RowText(6, 3, 38), "IS THE  HIGHEST SCORE EVER!!        ");
    EXPECT_EQ(screen.RowText(9, 3, 38), "THE STORED LIST CANNOT BE CHANGED   ");
    EXPECT_EQ(screen.RowText(11, 3, 38), "NOW: YOUR SCORE IS KEPT FOR LATER.  ");
    EXPECT_EQ(screen.RowText(14, 12, 16), "Zo/e\x1b");
    // Never written over.
    EXPECT_EQ(fs::is_regular_file(high), isFile);
    if (isFile) {
      EXPECT_EQ(fs::file_size(high), size);
    }
    if (!before.empty()) {
      EXPECT_EQ(vg.folder.Read("HIGH.DAT"), before);
    }
    // The score kept aside under a name of safe characters only.
    std::vector<std::string> kept;
    for (const std::string& name : NamesIn(vg.folder.path()))
      if (name.rfind("HIGH-", 0) == 0) kept.push_back(name);
    // Exactly one file is expected. In its name the letters are in capitals and both the slash and
    // the escape byte have become "_": "Zo/e" plus escape gives "ZO_E_". The date and time are
    // compared too, so the test relies on the game's clock standing still.
    ASSERT_EQ(kept, std::vector<std::string>{"HIGH-ZO_E_-20260302-091500.DAT"});

    // Mended: the next save brings the kept score in and removes its file.
    fs::remove_all(high);
    vg.folder.Write("HIGH.DAT", TableBytes());
    EXPECT_EQ(vg.Rank("BEN", 450.0f, 3).kind, Outcome::kReturned);
    EXPECT_EQ(vg.vc.Screen().RowText(11, 3, 33), "TO THE STORED LIST OF WINNERS!!");
    // Grade 3 held 100 to 500. With the kept 850 and the new 450 there are seven scores for five
    // slots, so 100 and 200 drop out. The kept entry comes back with its true name, not the one
    // altered for the file name.
    const std::vector<std::string> table = TableIn(vg.folder.str());
    EXPECT_TRUE(TableHolds(table, 3, "Zo/e\x1b 850"));
    EXPECT_TRUE(TableHolds(table, 3, "BEN 450"));
    EXPECT_FALSE(TableHolds(table, 3, "G3S0 100"));
    EXPECT_FALSE(fs::exists(vg.folder.path() / kept[0]));
  }
}

// ---- Limits and true causes -----------------------------------------------

TEST(SharedFolder, FilesBeyondTheLimitAndLfLineEndsAreRefusedWithTheirCause) {
  TempFolder folder;
  const std::string whole = TableBytes();
  std::string lfOnly;
  for (char c : whole)
    if (c != '\r') lfOnly += c;
  struct Case {
    const char* what;
    std::string file;
    // Run inside the loop, just before the read, because two cases use the same file name and each
    // needs its own content in place.
    std::function<void()> make;
    std::string report;
  };
  const Case cases[] = {
      {"a sparse table of 16 GB", "HIGH.DAT",
       [&] {
         folder.Write("HIGH.DAT", whole);
         fs::resize_file(folder.path() / "HIGH.DAT", std::uintmax_t{16} << 30);
       },
       "File too large (over 1 MB): HIGH.DAT"},
      {"a table of LF line ends", "HIGH.DAT", [&] { folder.Write("HIGH.DAT", lfOnly); },
       "Line ends are LF, not CR LF, on line 1: HIGH.DAT"},
      {"a phrase file one byte over 1 MB", "GRADE1.DAT",
       [&] { folder.Write("GRADE1.DAT", std::string((1 << 20) + 1, 'A')); },
       "File too large (over 1 MB): GRADE1.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    VirtualConsole vc;
    Game g(vc.console(), folder.str());
    g.st.GradeCount = 6;
    try {
      // The table goes through its own loader, which also checks the line ends. For the phrase
      // file opening alone must fail, so the size limit has to act there, before any parsing.
      if (c.file == "HIGH.DAT")
        LoadHighScores(g);
      else
        g.files.OpenInput(c.file);
      ADD_FAILURE() << "read";
    } catch (const FileError& e) {
      // The report must name the true cause: a table with LF line ends is called that, and not
      // merely damaged.
      EXPECT_EQ(e.Report(), c.report);
    }
  }
  // Exactly 1 MB is still read.
  folder.Write("GRADE2.DAT", std::string(1 << 20, 'A'));
  // The limit itself is allowed: 1048576 bytes open, while the 1048577 bytes of the case above do
  // not.
  DataFiles files(folder.str());
  EXPECT_NO_THROW(files.OpenInput("GRADE2.DAT"));
}

TEST(SharedFolder, ALogOfCrLineEndsSaysSo) {
  const std::string line =
      "2026-03-02T09:15:00+01:00,ANN,3,15,13,86.6,60,74,68,1234";
  const ProgressLogContents log = ParseProgressLog(line + "\r" + line + "\r");
  ASSERT_EQ(log.skipped.size(), 1u);
  EXPECT_EQ(log.skipped[0].line, 1u);
  EXPECT_EQ(log.skipped[0].reason, "its line ends are CR alone, not CR LF");
}

TEST(SharedFolder, TheWebPageNeverTakesTheNameOfAPlayFolderFile) {
  TempFolder folder, out;
  const std::string log = std::string(kProgressLogHeader) + "\r\n" +
                          "2026-03-02T09:15:00+01:00,ANN,3,15,13,86.6,60,74,68,1234\r\n";
  folder.Write(kProgressLogName, log);
  // The names cover the table, the log, content files, the lock file, kept scores and the
  // temporary files of saves, some in lower case. The page would go to `out`, which is not the
  // play folder, so the refusal depends on the name alone.
  for (const std::string name : {"HIGH.DAT", "high.dat", "PROGRESS.CSV", "MISSED.CSV", "missed.csv", "GRADE3.DAT", "MAST6.DAT", "KEY8.DAT",
                                 "RULE1.DAT", ".READSPRINT.LCK", "HIGH-ANN-20260302-091500.DAT",
                                 ".HIGH.DAT.new-12-34-host", ".HIGH.DAT.claim-1-2-3-4-5", ".KEY1.DAT.copy-9"}) {
    SCOPED_TRACE(name);
    // The file exists beforehand, and its content must come through the refused command untouched.
    out.Write(name, "MINE");
    const ProgressRun run = RunProgressCommand({folder.str(), "--html", out.str() + "/" + name}, 80);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "readsprint --progress: the web page would replace " + out.str() + "/" + name +
                           ", a name of the play folder's own files\n");
    EXPECT_EQ(out.Read(name), "MINE");
  }
  // A name that merely begins like a content file is accepted, so the refusal does not go by the
  // prefix "GRADE" alone.
  const ProgressRun run = RunProgressCommand({folder.str(), "--html", out.str() + "/GRADES.html"}, 80);
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(SharedFolder, PathsReachTheTerminalWithoutControlBytes) {
  TempFolder root;
  // The name holds ESC, BEL and the byte 0x9B, each of which a terminal may act on. The literal is
  // split before "2J" because a hex escape takes in every hex digit that follows and would swallow
  // the 2.
  const fs::path folder = root.path() / "class\x1b]0;owned\x07\x9b" "2J";
  fs::create_directory(folder);
  // One "?" stands for each control byte; the printable rest of the sequences stays readable.
  const std::string shown = root.str() + "/class?]0;owned??2J";
  // This log has no header and ends its line with LF alone, and its game is counted all the same.
  std::ofstream(folder / kProgressLogName, std::ios::binary)
      << "2026-03-02T09:15:00+01:00,ANN,3,15,13,86.6,60,74,68,1234\n";
  const ProgressRun run = RunProgressCommand({folder.string()}, 80);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Reading progress from " + shown + "/PROGRESS.CSV: 1 child, 1 game");
  // The name given on the command line is printed back too, so it needs the same treatment as the
  // path.
  const ProgressRun missing = RunProgressCommand({folder.string(), "--name", "B\x1b[2J"}, 80);
  EXPECT_EQ(missing.out, "The game log " + shown + "/PROGRESS.CSV holds no games of B?[2J.\n");

  CheckReport report = CheckFolder(folder.string());
  char* text = nullptr;
  std::size_t length = 0;
  // The buffer and its length are final only after the stream is closed, so the text is copied
  // after fclose and the buffer is then freed here.
  std::FILE* out = ::open_memstream(&text, &length);
  PrintReport(report, out);
  std::fclose(out);
  const std::string printed(text, length);
  std::free(text);
  EXPECT_EQ(printed.substr(0, printed.find('\n')), "Content check of the folder " + shown);
  // U+009B written in UTF-8 is a control character of two bytes and gives two question marks. The
  // two bytes of the accented letter pass unchanged, and DEL becomes "?".
  EXPECT_EQ(ShownPath("a\xc2\x9b" "b\xc3\xa9\x7f"), "a?" "?b\xc3\xa9?");
}

// ---- Two accounts sharing a class folder -----------------------------------

// Runs `body` as `account` in a process of its own; its exit status.
int AsUser(const passwd& account, gid_t group, const std::function<int()>& body) {
  // The identity is changed in a child because the test process must stay root to make and remove
  // accounts.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {group};
    // The order matters: groups and group IDs first, as changing them needs root, which is gone
    // after the user ID is set. Setting the real, effective and saved IDs together leaves the
    // child no way back to root.
    if (::setgroups(1, groups) != 0 || ::setresgid(account.pw_gid, account.pw_gid, account.pw_gid) != 0 ||
        ::setresuid(account.pw_uid, account.pw_uid, account.pw_uid) != 0)
      std::_Exit(90);
    ::umask(022);
    // Stays 91 when `body` throws, so an exception cannot be taken for a result of `body`; 90
    // means the change of account failed.
    int status = 91;
    try {
      status = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    } catch (const FileError& e) {
      std::fprintf(stderr, "%s\n", e.Report().c_str());
    }
    std::_Exit(status);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives 100 plus the raw wait status, for example 111 for signal 11
  // without a core dump. Bodies should return small numbers, so that their results stay apart from
  // these and from 90 and 91.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + status;
}

// Two accounts of the system made for the test and removed after it.
class ClassAccounts {
 public:
  ClassAccounts() {
    // The process ID keeps test runs at the same time from usually choosing the same names:
    // 1234567 gives the tag 34567.
    const std::string tag = std::to_string(::getpid() % 100000);
    group_ = "rsclass" + tag;
    names_ = {"rspupil" + tag, "rsmate" + tag};
    if (std::system(("groupadd " + group_ + " >/dev/null 2>&1").c_str()) != 0) return;
    for (const std::string& name : names_)
      if (std::system(("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + name + " >/dev/null 2>&1").c_str()) !=
          0)
        return;
    // Reached only when the group and both users exist. An early return still leaves a constructed
    // object, so the destructor also clears away a half-made set.
    ready_ = true;
  }
  ~ClassAccounts() {
    // Users go before the group, since groupdel refuses a group that is still some user's primary
    // group. Failures are ignored because some of the accounts may never have been made.
    for (const std::string& name : names_) (void)!std::system(("userdel " + name + " >/dev/null 2>&1").c_str());
    (void)!std::system(("groupdel " + group_ + " >/dev/null 2>&1").c_str());
  }
  bool Ready() const { return ready_; }
  // Call this and Group only when Ready() is true, as the lookup result is used unchecked. The
  // copy's text members still point into storage that the next lookup may overwrite; the tests use
  // only its numeric IDs.
  passwd Account(int i) const { return *::getpwnam(names_[static_cast<std::size_t>(i)].c_str()); }
  gid_t Group() const { return ::getgrnam(group_.c_str())->gr_gid; }

 private:
  std::string group_;
  std::vector<std::string> names_;
  bool ready_ = false;
};

// Gives an empty string for a file that cannot be opened, so a comparison with expected text fails
// rather than throws.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The state of a grade-3 game of `name` played to its end: 12 of 15 right.
void FinishGrade3Game(Game& g, const Text& name, float score) {
  // The figures agree with each other: a total of 975 over 15 sentences is an average of 65,
  // between the starting speed of 60 and the last one of 70.
  g.st.PlayerName = name;
  g.st.Grade = 3;
  g.st.SentenceNumber = 15;
  g.st.CorrectAnswers = 12;
  g.st.StartWpm = 60;
  g.st.Wpm = 70;
  g.st.WpmTotal = 975;
  g.st.SentencesRead = 15;
  g.st.Score = score;
}

TEST(SharedFolderAccounts, AClassmatesLinksChangeNoFileOfThePlayers) {
  // Both making the accounts and switching to them in AsUser need root, so the test is skipped
  // elsewhere rather than failed.
  if (::geteuid() != 0) GTEST_SKIP() << "making the class's accounts needs root";
  if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/sbin/groupadd", X_OK) != 0)
    GTEST_SKIP() << "useradd or groupadd is missing";
  ClassAccounts accounts;
  if (!accounts.Ready()) GTEST_SKIP() << "the accounts could not be made";
  const passwd pupil = accounts.Account(0);
  const passwd mate = accounts.Account(1);
  const gid_t group = accounts.Group();

  // /base/home: the pupil's own files; /base/class: the class's folder,
  // group-writable and set-group-ID; /base/home/own: a play folder of the
  // pupil's whose HIGH.DAT is the teacher's (the pupil's) own link to a
  // shared table.
  TempFolder base;
  ::chmod(base.path().c_str(), 0755);
  const fs::path home = base.path() / "home", shared = base.path() / "class", own = home / "own";
  fs::create_directories(own);
  fs::create_directory(home / "tables");
  fs::create_directory(shared);
  std::ofstream(home / "thesis.txt") << "MY THESIS\n";
  std::ofstream(home / "diary.txt") << "MY DIARY\n";
  std::ofstream(home / "notes.txt") << "MY NOTES\n";
  std::ofstream(home / "tables" / "SHARED.DAT", std::ios::binary) << TableBytes();
  for (const auto& entry : fs::recursive_directory_iterator(home))
    ASSERT_EQ(::lchown(entry.path().c_str(), pupil.pw_uid, pupil.pw_gid), 0);
  // The iterator above visits what is inside `home` but not `home` itself, so the folder is handed
  // to the pupil separately.
  ASSERT_EQ(::chown(home.c_str(), pupil.pw_uid, pupil.pw_gid), 0);
  ::chmod((home / "notes.txt").c_str(), 0600);
  ASSERT_EQ(::chown(shared.c_str(), 0, group), 0);
  // With group write and no sticky bit, a member of the class may remove or replace files in the
  // folder even when root owns them. That is what lets the classmate swap the table for a link.
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  std::ofstream(shared / "HIGH.DAT", std::ios::binary) << TableBytes();
  ::chown((shared / "HIGH.DAT").c_str(), 0, group);
  ::chmod((shared / "HIGH.DAT").c_str(), 0664);

  // The classmate puts links in the class's folder.
  ASSERT_EQ(AsUser(mate, group,
                   [&] {
                     // Each link points at a file the pupil may write, so ordinary file
                     // permissions would not stop a write through it when the pupil plays. Table,
                     // log and lock file each get a target of their own, which shows which path
                     // went wrong if one changes.
                     int failed = ::unlink((shared / "HIGH.DAT").c_str());
                     failed |= ::symlink((home / "diary.txt").c_str(), (shared / "HIGH.DAT").c_str());
                     failed |= ::symlink((home / "thesis.txt").c_str(), (shared / kProgressLogName).c_str());
                     failed |= ::symlink((home / "notes.txt").c_str(), (shared / kLockFileName).c_str());
                     return failed == 0 ? 0 : 1;
                   }),
            0);
  // The pupil has the teacher's link to the shared table.
  ASSERT_EQ(AsUser(pupil, group,
                   [&] { return ::symlink("../tables/SHARED.DAT", (own / "HIGH.DAT").c_str()) == 0 ? 0 : 1; }),
            0);

  // The lock file's link leads to notes.txt, which has mode 0600. Its mode is compared as well as
  // its text, because a program that opens its lock file to the group could change the target's
  // rights without writing a byte.
  struct stat notesBefore {};
  ::stat((home / "notes.txt").c_str(), &notesBefore);

  // The pupil plays in the class's folder: the game at sign-in refuses the
  // linked table with one line; a finished game's line and a score go
  // nowhere near the pupil's files.
  const int played = AsUser(pupil, group, [&] {
    VirtualConsole vc;
    Game g(vc.console(), shared.string());
    g.st.BlankLine = std::string(36, ' ');
    g.st.GradeCount = 6;
    try {
      LoadHighScores(g);
      // Each way to fail has its own number, so the status printed by the parent tells the step:
      // 10 the linked table was read, 11 another cause was reported, 12 the log's message differs,
      // 13 the score was not kept aside.
      return 10;
    } catch (const FileError& e) {
      if (e.Report() != "Link owned by another user: HIGH.DAT") return 11;
    }
    FinishGrade3Game(g, "ZOE", 850.0f);
    // A log that cannot be written does not throw; the problem is left in `gameLogProblem`, and
    // the same game goes on to rank its score.
    LogFinishedGame(g);
    if (g.gameLogProblem != "Could not write the game log (Link owned by another user): PROGRESS.CSV") return 12;
    g.st.CandidateName = "ZOE";
    g.st.CandidateScore = 850.0f;
    g.st.CandidateGrade = 3;
    vc.Type(keys::kSpace);
    RankCandidate(g);
    if (vc.Screen().RowText(11, 3, 36) != "NOW: YOUR SCORE IS KEPT FOR LATER.") return 13;
    return 0;
  });
  EXPECT_EQ(played, 0);
  EXPECT_EQ(ReadFile(home / "thesis.txt"), "MY THESIS\n");
  EXPECT_EQ(ReadFile(home / "diary.txt"), "MY DIARY\n");
  EXPECT_EQ(ReadFile(home / "notes.txt"), "MY NOTES\n");
  struct stat notesAfter {};
  ::stat((home / "notes.txt").c_str(), &notesAfter);
  EXPECT_EQ(notesAfter.st_mode, notesBefore.st_mode);
  // Nothing new may appear in the pupil's home either, such as a temporary file made beside a
  // link's target.
  EXPECT_EQ(NamesIn(home), (std::vector<std::string>{"diary.txt", "notes.txt", "own", "tables", "thesis.txt"}));
  // The kept score stands in the class's folder, for the group to write.
  std::vector<std::string> kept;
  for (const std::string& name : NamesIn(shared))
    if (name.rfind("HIGH-", 0) == 0) kept.push_back(name);
  ASSERT_EQ(kept.size(), 1u);
  struct stat keptInfo {};
  ::stat((shared / kept[0]).c_str(), &keptInfo);
  EXPECT_EQ(keptInfo.st_uid, pupil.pw_uid);
  EXPECT_EQ(keptInfo.st_gid, group);
  // AsUser sets umask 022, which would turn 0666 into 0644. Group write is needed so that a
  // classmate's later save can deal with the file, and so the mode has to be set apart from the
  // umask.
  EXPECT_EQ(keptInfo.st_mode & 0777, 0664u);

  // The teacher's own link still shares the table.
  const int shared_ = AsUser(pupil, group, [&] {
    VirtualConsole vc;
    Game g(vc.console(), own.string());
    g.st.BlankLine = std::string(36, ' ');
    g.st.GradeCount = 6;
    LoadHighScores(g);
    g.st.CandidateName = "AMY";
    g.st.CandidateScore = 700.0f;
    g.st.CandidateGrade = 2;
    vc.Type(keys::kSpace);
    RankCandidate(g);
    return vc.Screen().RowText(11, 3, 33) == "TO THE STORED LIST OF WINNERS!!" ? 0 : 1;
  });
  EXPECT_EQ(shared_, 0);
  // The save must change the table behind the link and leave the link itself. Putting a new file
  // in the link's place would show the right scores here while the shared table stayed old.
  EXPECT_TRUE(fs::is_symlink(own / "HIGH.DAT"));
  EXPECT_NE(ReadFile(home / "tables" / "SHARED.DAT").find("AMY\r\n 700 \r\n"), std::string::npos);
}

// Two children with their own accounts play in one class folder (group
// pupils, writable by the group and set-group-ID, each with umask 022): the
// first one's game makes the log and enters the table, and the second one's
// game still reaches both.
TEST(SharedFolderAccounts, TwoChildrenOfAClassBothReachTheLogAndTheTable) {
  if (::geteuid() != 0) GTEST_SKIP() << "making the class's accounts needs root";
  if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/sbin/groupadd", X_OK) != 0)
    GTEST_SKIP() << "useradd or groupadd is missing";
  ClassAccounts accounts;
  if (!accounts.Ready()) GTEST_SKIP() << "the accounts could not be made";
  const gid_t group = accounts.Group();
  TempFolder base;
  ::chmod(base.path().c_str(), 0755);
  const fs::path shared = base.path() / "class";
  fs::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  // Root makes this table and no chown or chmod follows, so the children may have no right to
  // write the file itself. Their group's write access to the folder has to be enough for a save.
  std::ofstream(shared / "HIGH.DAT", std::ios::binary) << TableBytes();

  const auto play = [&](const char* name, float score) {
    // The first letter picks the account: ZOE plays as the first one, any other name as the
    // second. The two games thus run under different user IDs.
    return AsUser(accounts.Account(name[0] == 'Z' ? 0 : 1), group, [&] {
      VirtualConsole vc;
      Game g(vc.console(), shared.string());
      g.st.BlankLine = std::string(36, ' ');
      g.st.GradeCount = 6;
      LoadHighScores(g);
      FinishGrade3Game(g, name, score);
      LogFinishedGame(g);
      // Status 20 means the log was not written, 21 that the score did not reach the table.
      if (!g.gameLogProblem.empty()) return 20;
      g.st.CandidateName = name;
      g.st.CandidateScore = score;
      g.st.CandidateGrade = 3;
      vc.Type(keys::kSpace);
      RankCandidate(g);
      return vc.Screen().RowText(11, 3, 33) == "TO THE STORED LIST OF WINNERS!!" ? 0 : 21;
    });
  };
  // The order matters: ZOE's game creates the log under her account, and MAX's game must then add
  // to a file that belongs to someone else.
  EXPECT_EQ(play("ZOE", 5850.0f), 0);
  EXPECT_EQ(play("MAX", 5900.0f), 0);

  const std::string log = ReadFile(shared / kProgressLogName);
  EXPECT_NE(log.find(",ZOE,3,"), std::string::npos) << log;
  EXPECT_NE(log.find(",MAX,3,"), std::string::npos) << log;
  const std::string table = ReadFile(shared / "HIGH.DAT");
  EXPECT_NE(table.find("ZOE\r\n 5850 \r\n"), std::string::npos);
  EXPECT_NE(table.find("MAX\r\n 5900 \r\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat((shared / kProgressLogName).c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, group);
  // Under umask 022 a new file would lack the group's write bit, so finding it set shows that the
  // log was opened to the group on purpose.
  EXPECT_EQ(info.st_mode & 0020, 0020u);
}

}  // namespace
}  // namespace rs

namespace rs {
namespace {

// ---- The log read line by line ---------------------------------------------

std::string LogLine(const std::string& name, int grade, int day, int speed) {
  // The time text is 25 characters plus the final zero for a two-digit day, which fits the 32
  // bytes. `speed` fills two fields, and 12 right of 15 is the 80.0 in the line.
  char when[32];
  std::snprintf(when, sizeof when, "2026-03-%02dT09:15:00+01:00", day);
  return std::string(when) + "," + name + "," + std::to_string(grade) + ",15,12,80.0,60," + std::to_string(speed) +
         "," + std::to_string(speed) + ",1234\r\n";
}

TEST(SharedFolderLog, ALineWithoutEndIsSkippedWithoutHoldingItAndTheRestIsRead) {
  TempFolder folder;
  const std::string log = std::string(kProgressLogHeader) + "\r\n" + LogLine("ANN", 2, 2, 70) +
                          std::string(3 << 20, 'x') + "\r\n" + LogLine("ANN", 2, 3, 90);
  folder.Write(kProgressLogName, log);
  const ProgressRun run = RunProgressCommand({folder.str()}, 80);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "readsprint --progress: " + folder.str() + "/PROGRESS.CSV line 3 skipped: longer than 4096 bytes\n");
  EXPECT_NE(run.out.find("ANN, grade 2: 2 games, 2026-03-02 to 2026-03-03\n"), std::string::npos) << run.out;
}

// The page written as the log is read is the page of the games held in
// memory, for children whose games are mixed through the log.
TEST(SharedFolderLog, ThePageWrittenAsTheLogIsReadIsThePageOfTheWholeLog) {
  TempFolder folder;
  // The log starts with a UTF-8 byte order mark, which must not spoil the header or the count.
  std::string log = std::string("\xEF\xBB\xBF") + kProgressLogHeader + "\r\n";
  for (int day = 1; day <= 28; ++day) {
    log += LogLine("ANN", 2, day, 40 + day);
    if (day % 3 == 0) log += LogLine("BEN", 4, day, 90 - day);
    if (day % 7 == 0) log += LogLine("ANN", 3, day, 50);
  }
  folder.Write(kProgressLogName, log);
  const std::string path = folder.str() + "/" + kProgressLogName;
  const ProgressRun run = RunProgressCommand({folder.str(), "--html", folder.str() + "/class.html"}, 80);
  ASSERT_EQ(run.status, 0) << run.err;
  // ANN has 28 games in grade 2 and 4 in grade 3 (days 7, 14, 21, 28), and BEN has 9 (every third
  // day): 41 in all. The count of three children arises because ANN's two grades are grouped
  // apart.
  EXPECT_EQ(run.out, "Wrote the progress report of 3 children, 41 games to " + folder.str() + "/class.html.\n");
  EXPECT_EQ(folder.Read("class.html"), ProgressHtml(GroupByChild(ParseProgressLog(log).games), path));
}

}  // namespace
}  // namespace rs

namespace rs {
namespace {

// A save that claimed the table and died does not stop the saves after
// it; a claim of a save running on another computer is waited for, and
// when it stays, the score is kept aside rather than the table written.
TEST(SharedFolder, AClaimOfASaveThatDiedIsClearedAndOneOfAnotherComputerIsWaitedFor) {
  // Yields a process ID that belongs to no running process. The wait is needed as well: until it
  // is reaped, an ended child still holds its ID and would look alive.
  const pid_t gone = ::fork();
  if (gone == 0) std::_Exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  struct Case {
    const char* what;
    std::string owner;
    bool saved;
  };
  // An owner is a process ID and a host name. Only for this computer's own name can it be checked
  // whether the process still runs, so the claim from "elsewhere" has to be respected.
  const Case cases[] = {
      {"a save of this computer that died", std::to_string(gone) + " " + HostName(), true},
      {"a save running on another computer", "4242 elsewhere", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignedInGame vg;
    struct stat st {};
    ASSERT_EQ(::stat((vg.folder.path() / "HIGH.DAT").c_str(), &st), 0);
    // The claim's name is made of the table's device, inode, modification time and size, so it
    // stands for exactly this state of the file. The values are taken after the table is written;
    // a later change to it would make the claim one for another state, and the save would not meet
    // it.
    const std::string claim = ".HIGH.DAT.claim-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
                              std::to_string(st.st_mtim.tv_sec) + "-" + std::to_string(st.st_mtim.tv_nsec) + "-" +
                              std::to_string(st.st_size);
    vg.folder.Write(claim, c.owner + "\n");
    const std::string before = vg.folder.Read("HIGH.DAT");
    EXPECT_EQ(vg.Rank("ZOE", 850.0f, 3).kind, Outcome::kReturned);
    if (c.saved) {
      EXPECT_EQ(vg.vc.Screen().RowText(11, 3, 33), "TO THE STORED LIST OF WINNERS!!");
      EXPECT_TRUE(TableHolds(TableIn(vg.folder.str()), 3, "ZOE 850"));
      // The dead save's claim is gone, and only the lock file stays beside the table, as locks are
      // taken in this test.
      EXPECT_EQ(NamesIn(vg.folder.path()), (std::vector<std::string>{".READSPRINT.LCK", "HIGH.DAT"}));
    } else {
      EXPECT_EQ(vg.vc.Screen().RowText(11, 3, 36), "NOW: YOUR SCORE IS KEPT FOR LATER.");
      EXPECT_EQ(vg.folder.Read("HIGH.DAT"), before);
      // ".HIGH.DAT.claim-" is 16 characters long, so the substring is the rest of the claim's
      // name: the other computer's claim must still be there, next to the score kept aside.
      EXPECT_EQ(NamesIn(vg.folder.path()), (std::vector<std::string>{".HIGH.DAT." "claim-" + claim.substr(16),
                                                                      ".READSPRINT.LCK", "HIGH-ZOE-20260302-091500.DAT",
                                                                      "HIGH.DAT"}));
    }
  }
}

}  // namespace
}  // namespace rs
