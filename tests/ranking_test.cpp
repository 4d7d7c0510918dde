// The high-score ranking: who qualifies, where a new score lands, the
// announcement with the grade's table, the save, and two games ranking
// into one folder at the same moment.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "highscores/FolderLock.h"
#include "highscores/Ranking.h"
#include "shell/MainMenu.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

struct Slot {
  std::string name;
  int score;
};
using GradeTable = std::array<Slot, 5>;  // slot 0 lowest
using Table = std::array<GradeTable, 7>;  // grades 1..6

// Grade 3 holds the fresh table; the other grades hold entries of their
// own, so that a grade written back wrongly shows. Grade 5's lowest is 0.
Table Fixture() {
  Table t;
  for (int g = 1; g <= 6; ++g)
    for (int s = 0; s < 5; ++s)
      t[g][s] = {"G" + std::to_string(g) + " S" + std::to_string(s), 1000 * g + 100 * s + 7};
  t[3] = {{{"WORST", 600}, {"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}}};
  t[5] = {{{"ZERO", 0}, {"TEN", 10}, {"TWENTY", 20}, {"THIRTY", 30}, {"FORTY", 40}}};
  return t;
}

// HIGH.DAT as the game writes it: name line, number line, CR LF, 0x1A.
std::string Bytes(const Table& t) {
  std::string out;
  for (int g = 1; g <= 6; ++g)
    for (const Slot& s : t[g]) out += s.name + "\r\n " + std::to_string(s.score) + " \r\n";
  return out + "\x1A";
}

std::string Pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Fills the in-memory table as a sign-in would have left it.
void LoadIntoMemory(GameState& s, const Table& t) {
  s.GradeCount = 6;
  for (int g = 1; g <= 6; ++g)
    for (int k = 0; k < 5; ++k) {
      s.HighScores.HighName[g][k] = t[g][k].name;
      s.HighScores.HighScore[g][k] = static_cast<float>(t[g][k].score);
    }
}

struct RankingGame : VirtualGame {
  RankingGame() {
    StartUpState();
    folder.Write("HIGH.DAT", Bytes(Fixture()));
    LoadIntoMemory(st(), Fixture());
  }
  std::string HighPath() const { return folder.str() + "/HIGH.DAT"; }
  Outcome Rank(const std::string& name, float score, float grade) {
    st().CandidateName = name;
    st().CandidateScore = score;
    st().CandidateGrade = grade;
    return Run([&] { RankCandidate(game); });
  }
};

TEST(Ranking, ScoresThatDoNotReachTheTableChangeNothing) {
  struct Case {
    float score;
    float grade;
  };
  const Case cases[] = {{599.0f, 3}, {599.9f, 3}, {0.0f, 3}, {0.0f, 5}, {0.0f, 0}, {1006.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " in grade " << c.grade);
    RankingGame vg;
    vg.vc.console().MoveCursor(12, 12);
    vg.vc.console().PutText("MARK");
    std::vector<std::string> before;
    for (int r = 1; r <= 25; ++r) before.push_back(vg.vc.Row(r));
    const ino_t inode = InodeOf(vg.HighPath());
    vg.vc.ClearSoundLog();
    // No key in the script: a ranking that waited would end the scenario.
    EXPECT_EQ(vg.Rank("ZOE", c.score, c.grade).kind, Outcome::kReturned);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(vg.vc.Row(r), before[r - 1]) << "row " << r;
    EXPECT_TRUE(vg.vc.SoundLog().empty());
    EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(Fixture()));
    EXPECT_EQ(InodeOf(vg.HighPath()), inode);  // not even rewritten
  }
}

TEST(Ranking, NewScoreLandsInItsPlaceAndIsAnnounced) {
  struct Case {
    float score;
    const char* placeLine;
    GradeTable after;
  };
  const Case cases[] = {
      {600.0f, "IS THE FIFTH HIGHEST SCORE EVER!!",
       {{{"ZOE", 600}, {"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}}}},
      {650.0f, "IS THE FIFTH HIGHEST SCORE EVER!!",
       {{{"ZOE", 650}, {"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}}}},
      {700.0f, "IS THE FOURTH HIGHEST SCORE EVER!!",
       {{{"FOURTH", 700}, {"ZOE", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}}}},
      {850.0f, "IS THE THIRD HIGHEST SCORE EVER!!",
       {{{"FOURTH", 700}, {"THIRD", 800}, {"ZOE", 850}, {"SECOND", 900}, {"BEST", 1000}}}},
      {900.0f, "IS THE SECOND HIGHEST SCORE EVER!!",
       {{{"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"ZOE", 900}, {"BEST", 1000}}}},
      {1000.0f, "IS THE  HIGHEST SCORE EVER!!",
       {{{"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}, {"ZOE", 1000}}}},
      {15000.0f, "IS THE  HIGHEST SCORE EVER!!",
       {{{"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}, {"ZOE", 15000}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score);
    RankingGame vg;
    vg.vc.Type("x");
    vg.vc.Type(keys::kSpace);
    EXPECT_EQ(vg.Rank("ZOE", c.score, 3).kind, Outcome::kReturned);
    EXPECT_EQ(vg.vc.KeysLeft(), 0u);

    const TextScreen& screen = vg.vc.Screen();
    EXPECT_EQ(vg.st().FrameColour, 4);
    EXPECT_EQ(screen.At(1, 2).background, 4);
    EXPECT_EQ(screen.RowText(4, 3, 39),
              Pad("CONGRATULATIONS! YOUR SCORE OF " + std::to_string(static_cast<int>(c.score)) + " ",
                  37));
    EXPECT_EQ(screen.RowText(6, 3, 39), Pad(c.placeLine, 37));
    EXPECT_EQ(screen.RowText(9, 3, 39), Pad("YOUR NAME AND SCORE HAVE BEEN ADDED", 37));
    EXPECT_EQ(screen.RowText(11, 3, 39), Pad("TO THE STORED LIST OF WINNERS!!", 37));
    for (int k = 0; k < 5; ++k) {
      const Slot& s = c.after[4 - k];
      EXPECT_EQ(screen.RowText(14 + 2 * k, 12, 39),
                Pad(Pad(s.name, 11) + " " + std::to_string(s.score) + " ", 28))
          << "row " << 14 + 2 * k;
    }
    EXPECT_EQ(screen.RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");

    Table expected = Fixture();
    expected[3] = c.after;
    EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(expected));
  }
}

TEST(Ranking, TableIsSavedBeforeTheWaitAndTheWaitTakesHotKeys) {
  RankingGame vg;
  EXPECT_EQ(vg.Rank("ZOE", 850.0f, 3).kind, Outcome::kScriptEnded);  // waiting for space
  Table expected = Fixture();
  expected[3] = {{{"FOURTH", 700}, {"THIRD", 800}, {"ZOE", 850}, {"SECOND", 900}, {"BEST", 1000}}};
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(expected));

  RankingGame other;
  other.vc.Type(keys::kCtrlA);
  other.vc.Type("never read");
  EXPECT_EQ(other.Rank("ZOE", 850.0f, 3).kind, Outcome::kReturned);
  EXPECT_TRUE(other.st().MenuKeyPressed);
  EXPECT_EQ(other.vc.KeysLeft(), 1u);
}

TEST(Ranking, QualifiesAgainstTheTableOnDiskNotTheOneInMemory) {
  // Another game has filled grade 3 with better scores since sign-in.
  Table onDisk = Fixture();
  onDisk[3] = {{{"ANN", 5000}, {"BEN", 6000}, {"CAL", 7000}, {"DOT", 8000}, {"EVE", 9000}}};
  {
    RankingGame vg;
    vg.folder.Write("HIGH.DAT", Bytes(onDisk));
    EXPECT_EQ(vg.Rank("ZOE", 1000.0f, 3).kind, Outcome::kReturned);
    EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(onDisk));
    EXPECT_EQ(vg.vc.Screen().At(1, 2).code, ' ');  // nothing drawn
  }
  {
    // The memory is the stale one this time: the disk's lower table counts,
    // and its other grades are kept.
    RankingGame vg;
    Table inMemory = onDisk;
    for (int g = 1; g <= 6; ++g) inMemory[g][0].score = 5000;
    LoadIntoMemory(vg.st(), inMemory);
    vg.vc.Type(keys::kSpace);
    EXPECT_EQ(vg.Rank("ZOE", 1000.0f, 3).kind, Outcome::kReturned);
    Table expected = Fixture();
    expected[3] = {{{"FOURTH", 700}, {"THIRD", 800}, {"SECOND", 900}, {"BEST", 1000}, {"ZOE", 1000}}};
    EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(expected));
  }
}

TEST(Ranking, LeavingAtTheVeryStartRanksNothing) {
  VirtualGame vg;  // no HIGH.DAT at all: it must not be looked for
  vg.vc.Type("6");
  const Outcome out = vg.RunProgram();
  EXPECT_EQ(out.kind, Outcome::kProgramEnd);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(vg.vc.Screen().Width(), 80);
  EXPECT_FALSE(std::filesystem::exists(vg.folder.path() / "HIGH.DAT"));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(vg.vc.Row(r), std::string(80, ' ')) << r;
}

TEST(Ranking, TheWayOutRanksTheLeavingPlayer) {
  RankingGame vg;
  vg.st().PlayerName = "ZOE";
  vg.st().Score = 850.0f;
  vg.st().Grade = 3;
  vg.vc.Type(keys::kSpace);
  const Outcome out = vg.Run([&] { LeaveProgram(vg.game); });
  EXPECT_EQ(out.kind, Outcome::kProgramEnd);
  Table expected = Fixture();
  expected[3] = {{{"FOURTH", 700}, {"THIRD", 800}, {"ZOE", 850}, {"SECOND", 900}, {"BEST", 1000}}};
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(expected));
}

// HIGH.DAT removed while the game was played: the table read at sign-in
// stands in, a qualifying score still lands, and the file comes back
// whole; a score that does not qualify leaves the folder alone. (A table
// that is there but cannot be read is never written over: see
// sharedfolder_test.cpp.)
TEST(Ranking, ATableLostDuringPlayIsRebuiltFromTheOneReadAtSignIn) {
  {
    RankingGame vg;
    std::filesystem::remove(vg.HighPath());
    EXPECT_EQ(vg.Rank("ZOE", 599.0f, 3).kind, Outcome::kReturned);  // not in the table
    EXPECT_FALSE(std::filesystem::exists(vg.HighPath()));
  }
  RankingGame vg;
  std::filesystem::remove(vg.HighPath());
  vg.st().PlayerName = "ZOE";
  vg.st().Score = 850.0f;
  vg.st().Grade = 3;
  vg.vc.Type(keys::kSpace);
  const Outcome out = vg.Run([&] { LeaveProgram(vg.game); });
  EXPECT_EQ(out.kind, Outcome::kProgramEnd);
  EXPECT_EQ(out.status, 0);
  Table expected = Fixture();
  expected[3] = {{{"FOURTH", 700}, {"THIRD", 800}, {"ZOE", 850}, {"SECOND", 900}, {"BEST", 1000}}};
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), Bytes(expected));
}

// How many lock requests are blocked on the file `inode`, as the kernel
// lists them (the folder lock's record locks, of any kind).
int BlockedLocks(ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  int n = 0;
  const std::string tail = ":" + std::to_string(inode);
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, owner, file;
    fields >> number >> arrow;
    if (arrow != "->") continue;
    fields >> kind >> advisory >> mode >> owner >> file;
    n += file.size() > tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
  }
  return n;
}

// One game in a process of its own: ranks its player and leaves with 0
// when the announcement was shown and left with the space bar.
[[noreturn]] void RankInChild(const std::string& folder, const char* name, float score) {
  VirtualConsole vc;
  Game game(vc.console(), folder);
  game.st.BlankLine = std::string(36, ' ');
  game.st.CandidateName = name;
  game.st.CandidateScore = score;
  game.st.CandidateGrade = 3;
  vc.Type(keys::kSpace);
  int status = 1;
  try {
    RankCandidate(game);
    status = game.st.KeyCode == 32 && vc.Screen().RowText(11, 3, 33) == "TO THE STORED LIST OF WINNERS!!"
                 ? 0
                 : 2;
  } catch (const FileError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.Report().c_str());
    status = 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    status = 4;
  }
  ::_exit(status);
}

TEST(RankingLock, TwoGamesRankingAtOnceKeepBothEntries) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no lock list to watch";
  test::TempFolder folder;
  folder.Write("HIGH.DAT", Bytes(Fixture()));

  // Hold the folder's lock so that both games reach it and wait there.
  const std::string lockPath = folder.str() + "/" + kLockFileName;
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lockFd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(lockFd, F_SETLK, &whole), 0);
  const ino_t lockInode = InodeOf(lockPath);

  pid_t children[2];
  const char* names[2] = {"ALICE", "BOB"};
  const float scores[2] = {850.0f, 950.0f};
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      ::close(lockFd);
      RankInChild(folder.str(), names[i], scores[i]);
    }
  }

  // Both must come to wait for the lock; a game that ends first has ranked
  // without it. The bound only keeps a broken build from hanging here.
  bool bothWaiting = false;
  bool endedEarly = false;
  for (int polls = 0; polls < 20000 && !bothWaiting && !endedEarly; ++polls) {
    bothWaiting = BlockedLocks(lockInode) >= 2;
    for (pid_t child : children) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) endedEarly = true;
    }
    if (!bothWaiting) ::usleep(500);
  }
  ::close(lockFd);  // lets the lock go
  int statuses[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) ::waitpid(children[i], &statuses[i], 0);
  EXPECT_FALSE(endedEarly) << "a game ranked without waiting for the lock";
  EXPECT_TRUE(bothWaiting);

  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << names[i] << " status " << statuses[i];
  }
  Table expected = Fixture();
  expected[3] = {{{"THIRD", 800}, {"ALICE", 850}, {"SECOND", 900}, {"BOB", 950}, {"BEST", 1000}}};
  EXPECT_EQ(folder.Read("HIGH.DAT"), Bytes(expected));
}

}  // namespace
}  // namespace rs
