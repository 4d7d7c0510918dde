// The game log PROGRESS.CSV: whole games on the virtual console add their
// lines (and games left early none), the header comes once, names survive
// the CSV, computers sharing a folder append whole lines under the lock,
// and a log that cannot be written never stops the game.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "console/CodePage437.h"
#include "highscores/FolderLock.h"
#include "results/ProgressLog.h"

namespace rs {
namespace {

using test::kMs;
using test::Outcome;
using test::TempFolder;
using test::VirtualGame;

const std::string kHeader = std::string("\xEF\xBB\xBF") + kProgressLogHeader + "\r\n";

bool RowHas(const VirtualGame& vg, int row, const std::string& text) {
  return vg.vc.Row(row).find(text) != std::string::npos;
}

// A child playing from the main menu with the shipped content: signs in
// as PAT in grade 2, answers the sentences in `wrong` wrongly and the
// others rightly, makes the play-again choices in turn, and leaves with
// Ctrl-C when sentence `quitAt` is shown.
struct Child {
  explicit Child(VirtualGame& game) : vg(game) {
    vg.folder.CopyShippedData();
    vg.vc.SetIdleHandler([this] { OnIdle(); });
  }
  VirtualGame& vg;
  std::set<int> wrong;
  std::string playAgain = "3";
  int quitAt = 0;
  // The report's result lines (rows 14, 16, 18, 20) of every game.
  std::vector<std::vector<std::string>> reports;

 private:
  void Type(const std::string& keys) {
    for (char k : keys) vg.vc.TypeIn(50 * kMs, std::string(1, k));
  }
  void OnIdle() {
    const GameState& s = vg.st();
    if (RowHas(vg, 4, "CONGRATULATIONS! YOUR SCORE OF")) {
      Type(" ");
    } else if (RowHas(vg, 5, "CHOOSE WHAT YOU WANT TO DO NOW...")) {
      Type(playAgain.substr(0, 1));
      playAgain.erase(0, 1);
    } else if (s.FrameColour == 9) {
      std::vector<std::string> lines;
      for (int row : {14, 16, 18, 20}) lines.push_back(vg.vc.Screen().RowText(row, 4, 38));
      reports.push_back(lines);
      Type(" ");
    } else if (RowHas(vg, 10, "1----EXPLAIN THE KEYBOARD")) {
      Type(menuSeen_++ == 0 ? "3" : "6");
    } else if (RowHas(vg, 5, "WHAT IS YOUR FIRST NAME?") && !RowHas(vg, 7, "WHAT GRADE")) {
      Type("pat\r");
    } else if (RowHas(vg, 7, "WHAT GRADE ARE YOU IN?")) {
      Type("2");
    } else if (vg.vc.Row(25).find(" PRESS SPACE BAR TO KEEP GOING ") != std::string::npos) {
      const bool shown = vg.vc.Screen().At(9, 3).code == ' ';
      Type(shown && s.SentenceNumber == quitAt ? keys::kCtrlC : keys::kSpace);
    } else if (vg.vc.Screen().At(9, 3).code != ' ') {
      const int box = wrong.count(s.SentenceNumber) ? (s.CorrectBox + 1) % 4 : s.CorrectBox;
      Type(std::string(1, static_cast<char>('1' + box)));
    }
  }
  int menuSeen_ = 0;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      out.push_back(text.substr(pos) + "<no line end>");
      break;
    }
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(GameLog, AFinishedGameAddsOneLineWithTheReportsFigures) {
  VirtualGame vg;
  vg.vc.SetCalendar({2026, 11, 5, 14, 3, 9, -300});
  Child child(vg);
  child.wrong = {3, 7};  // 13 of 15
  Outcome out = vg.RunProgram();
  ASSERT_EQ(out.kind, Outcome::kProgramEnd);
  ASSERT_EQ(child.reports.size(), 1u);
  const std::string log = vg.folder.Read(kProgressLogName);
  const auto lines = Lines(log.substr(0, 3) == "\xEF\xBB\xBF" ? log.substr(3) : log);
  ASSERT_EQ(lines.size(), 2u) << log;
  EXPECT_EQ(lines[0], kProgressLogHeader);
  // The report said it first; the log says the same.
  const auto& report = child.reports[0];
  EXPECT_EQ(Trimmed(report[0]), "YOU GOT 13 OUT OF 15 CORRECT.");
  EXPECT_EQ(Trimmed(report[1]), "YOUR COMPREHENSION WAS: 86.6 %");
  const std::string average = Trimmed(report[2]).substr(std::string("AVERAGE WORDS PER MINUTE WAS: ").size());
  const std::string score = Trimmed(report[3]).substr(std::string("YOUR ENDING SCORE WAS: ").size());
  const GameState& s = vg.st();
  EXPECT_EQ(lines[1], "2026-11-05T14:03:09-05:00,PAT,2,15,13,86.6,60," + std::to_string(s.Wpm) + "," + average +
                          "," + score);
}

TEST(GameLog, PlayingAgainAddsALineStartingAtTheSpeedTheLastOneEndedWith) {
  VirtualGame vg;
  Child child(vg);
  child.playAgain = "13";  // the same child again, then leave
  child.wrong = {15};
  ASSERT_EQ(vg.RunProgram().kind, Outcome::kProgramEnd);
  const ProgressLogContents log = ParseProgressLog(vg.folder.Read(kProgressLogName));
  EXPECT_TRUE(log.skipped.empty());
  ASSERT_EQ(log.games.size(), 2u);
  EXPECT_EQ(log.games[0].startWpm, 60);
  EXPECT_EQ(log.games[1].startWpm, log.games[0].endWpm);
  EXPECT_EQ(log.games[0].correct, 14);
  EXPECT_EQ(log.games[1].correct, 14);
  // The score carries on from game to game, as the report shows it.
  EXPECT_GT(log.games[1].score, log.games[0].score);
  EXPECT_EQ(log.games[1].score, static_cast<double>(vg.st().Score));
  const std::string text = vg.folder.Read(kProgressLogName);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);  // the header and two games
}

TEST(GameLog, AGameLeftBeforeItsFifteenthSentenceAddsNothing) {
  for (int quitAt : {1, 15}) {
    VirtualGame vg;
    Child child(vg);
    child.quitAt = quitAt;
    Outcome out = vg.RunProgram();
    ASSERT_EQ(out.kind, Outcome::kProgramEnd) << quitAt;
    EXPECT_TRUE(child.reports.empty());
    EXPECT_FALSE(std::filesystem::exists(vg.folder.path() / kProgressLogName)) << quitAt;
  }
}

TEST(GameLog, AnUnwritableLogLeavesTheGameGoingAndIsToldOnce) {
  VirtualGame vg;
  // A folder where the log should be: nothing can be appended to it.
  std::filesystem::create_directory(vg.folder.path() / kProgressLogName);
  Child child(vg);
  child.playAgain = "13";
  Outcome out = vg.RunProgram();
  ASSERT_EQ(out.kind, Outcome::kProgramEnd);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(child.reports.size(), 2u);  // both games played to the end and reported
  EXPECT_EQ(vg.game.gameLogProblem, "Could not write the game log (Not a file): PROGRESS.CSV");
  EXPECT_TRUE(std::filesystem::is_directory(vg.folder.path() / kProgressLogName));
}

TEST(GameLog, AppendsWriteTheHeaderOnceAndEachLineWhole) {
  const std::string line = "2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,300\r\n";
  struct Case {
    const char* what;
    std::string before;  // nullopt-like: "<none>" for no file
    std::string after;
  } cases[] = {
      {"no file", "<none>", kHeader + line},
      {"an empty file", "", kHeader + line},
      {"a log", kHeader + line, kHeader + line + line},
      {"a line cut short", kHeader + "2026-03-02T09:15", kHeader + "2026-03-02T09:15\r\n" + line},
      {"lines ended by LF alone", kHeader + "x\n", kHeader + "x\n" + line},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    if (c.before != "<none>") folder.Write(kProgressLogName, c.before);
    EXPECT_EQ(AppendToProgressLog(folder.str(), line), "") << c.what;
    EXPECT_EQ(folder.Read(kProgressLogName), c.after) << c.what;
  }
}

TEST(GameLog, AFailedAppendNamesTheCauseAndChangesNothing) {
  TempFolder folder;
  EXPECT_EQ(AppendToProgressLog((folder.path() / "NOWHERE").string(), "x\r\n"), "File not found");
  std::filesystem::create_directory(folder.path() / kProgressLogName);
  EXPECT_EQ(AppendToProgressLog(folder.str(), "x\r\n"), "Not a file");
  EXPECT_EQ(GameLogProblem("Disk full"), "Could not write the game log (Disk full): PROGRESS.CSV");
}

TEST(GameLog, NamesWithCommasQuotesAndPcLettersComeBackWhole) {
  const std::string names[] = {"O\"NEIL, \x8E", "\"", ",", "A\x81\x94 \xE1", "", "PAT"};
  for (const std::string& cp437 : names) {
    GameState s;
    s.PlayerName = cp437;
    s.Grade = 4;
    s.SentenceNumber = 15;
    s.SentencesRead = 15;
    s.CorrectAnswers = 2;
    s.WpmTotal = 1000;
    s.StartWpm = 60;
    s.Wpm = 10;
    s.Score = 123456.0f;
    const std::string line = ProgressLogLine(FinishedGameRecord(s, {2027, 1, 31, 23, 59, 59, 330}));
    const ProgressLogContents back = ParseProgressLog(kHeader + line);
    ASSERT_EQ(back.games.size(), 1u) << line;
    EXPECT_TRUE(back.skipped.empty()) << line;
    const GameRecord& r = back.games[0];
    EXPECT_EQ(r.name, Cp437ToUtf8(cp437));
    EXPECT_EQ(r.when, "2027-01-31T23:59:59+05:30");
    EXPECT_EQ(r.comprehensionTenths, 133);  // 2 of 15: 13.3
    EXPECT_EQ(r.averageWpm, 66);            // 1000 / 15, cut
    EXPECT_EQ(r.score, 123456.0);
    EXPECT_EQ(r.line, 2u);
  }
  GameState s;
  s.PlayerName = "O\"NEIL, \x8E";
  const std::string line = ProgressLogLine(FinishedGameRecord(s, {}));
  EXPECT_NE(line.find(",\"O\"\"NEIL, \xC3\x84\","), std::string::npos) << line;
}

// A score is written in plain decimals and read back as the same number,
// however many digits it has (a hand-edited log may hold any).
TEST(GameLog, ScoresOfManyDigitsComeBackTheSame) {
  const struct {
    double score;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {300.0, "300"},
      {12345678.0, "12345678"},
      {16777217.0, "16777217"},
      {4194304.5, "4194304.5"},
      {123.456789, "123.456789"},
      {0.1, "0.1"},
      {0.0000001, "0.0000001"},
      {999999999999.75, "999999999999.75"},
      {static_cast<double>(16777216.0f + 16777216.0f), "33554432"},
  };
  for (const auto& c : cases) {
    GameRecord r;
    r.when = "2026-03-02T09:15:00+01:00";
    r.name = "ANN";
    r.grade = 2;
    r.sentences = 15;
    r.startWpm = r.endWpm = r.averageWpm = 60;
    r.score = c.score;
    const std::string line = ProgressLogLine(r);
    EXPECT_EQ(line.substr(line.rfind(',') + 1), std::string(c.text) + "\r\n");
    std::string reason;
    const auto back = ParseProgressLine(line.substr(0, line.size() - 2), reason);
    ASSERT_TRUE(back.has_value()) << line << ": " << reason;
    EXPECT_EQ(back->score, c.score) << line;
  }
}

TEST(GameLog, EightComputersFinishingAtOnceLeaveEightWholeLines) {
  TempFolder folder;
  constexpr int kProcesses = 8;
  constexpr int kGamesEach = 25;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) < 0) _exit(3);  // everyone starts at once
      // Long names make long lines, which a write without the lock could cut.
      GameRecord r;
      r.when = "2026-03-02T09:15:00+01:00";
      r.name = std::string(30, static_cast<char>('A' + p));
      r.grade = 1 + p % 6;
      r.sentences = 15;
      r.startWpm = r.endWpm = r.averageWpm = 60;
      int failures = 0;
      for (int k = 0; k < kGamesEach; ++k) {
        r.correct = k % 16;
        r.score = k;
        failures += !AppendToProgressLog(folder.str(), ProgressLogLine(r)).empty();
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // the start signal: every reader sees the end at once
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string log = folder.Read(kProgressLogName);
  ASSERT_EQ(log.substr(0, kHeader.size()), kHeader);
  EXPECT_EQ(log.find(kProgressLogHeader, kHeader.size()), std::string::npos);  // one header
  const ProgressLogContents back = ParseProgressLog(log);
  EXPECT_TRUE(back.skipped.empty());
  ASSERT_EQ(back.games.size(), static_cast<std::size_t>(kProcesses * kGamesEach));
  std::set<std::pair<std::string, double>> seen;
  for (const auto& g : back.games) seen.insert({g.name, g.score});
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kGamesEach));
}

// Appends a line from `play` in a process of its own while this one holds
// the lock of `locked`; true when the append waited for the lock.
bool AppendWaitedForTheLock(const std::string& play, const std::string& locked) {
  int go[2], done[2];
  if (pipe(go) != 0 || pipe(done) != 0) return false;
  // The appending computer: started before the lock is taken, so that it
  // does not share the lock's open folder.
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(go[1]);
    close(done[0]);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(3);
    const bool ok = AppendToProgressLog(play, "x\r\n").empty();
    if (write(done[1], "!", 1) < 0) _exit(3);
    _exit(ok ? 0 : 1);
  }
  close(go[0]);
  close(done[1]);
  bool waited = false;
  {
    // Another computer is saving the high scores there.
    FolderLock lock(locked);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(write(go[1], "!", 1), 1);
    pollfd wait{done[0], POLLIN, 0};
    waited = poll(&wait, 1, 300) == 0;  // still waiting after 0.3 s
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  close(go[1]);
  close(done[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return waited;
}

TEST(GameLog, AnAppendWaitsForTheFolderLock) {
  TempFolder folder;
  EXPECT_TRUE(AppendWaitedForTheLock(folder.str(), folder.str()));
  EXPECT_EQ(folder.Read(kProgressLogName), kHeader + "x\r\n");
}

TEST(GameLog, ALinkedLogIsLockedWhereItReallyStands) {
  // A class's computers each have a play folder whose PROGRESS.CSV is a
  // link to one log on a shared drive (made by the teacher: a link is
  // followed only to a file that is there).
  TempFolder shared, play;
  shared.Write(kProgressLogName, "");
  std::filesystem::create_symlink(shared.path() / kProgressLogName, play.path() / kProgressLogName);
  EXPECT_TRUE(AppendWaitedForTheLock(play.str(), shared.str()));
  EXPECT_EQ(shared.Read(kProgressLogName), kHeader + "x\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(play.path() / kProgressLogName));
}

TEST(GameLog, DatesAndTimesWithTheirUtcOffset) {
  const struct {
    CalendarTime t;
    const char* text;
  } cases[] = {
      {{2026, 3, 2, 9, 15, 0, 60}, "2026-03-02T09:15:00+01:00"},
      {{2026, 12, 31, 23, 59, 59, 0}, "2026-12-31T23:59:59+00:00"},
      {{2027, 1, 1, 0, 0, 0, -210}, "2027-01-01T00:00:00-03:30"},
      {{2026, 7, 4, 7, 5, 3, 345}, "2026-07-04T07:05:03+05:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoDateTime(c.t), c.text);
}

TEST(GameLog, DatesASpreadsheetWritesBackAreRead) {
  const struct {
    const char* text;
    const char* when;  // "" when it is not a date the log takes
  } cases[] = {
      {"2026-03-02T09:15:00+01:00", "2026-03-02T09:15:00+01:00"},  // the game's own, kept as it is
      {"2026-03-02T09:15:00Z", "2026-03-02T09:15:00Z"},
      {"11/02/2026 09:48", "2026-11-02T09:48:00"},  // month first
      {"2026-11-02 09:48", "2026-11-02T09:48:00"},
      {"2026-11-02 09:48:00", "2026-11-02T09:48:00"},
      {"2026-11-02T09:48", "2026-11-02T09:48:00"},
      {"11/2/2026 9:48", "2026-11-02T09:48:00"},
      {"11/2/2026 9:48 AM", "2026-11-02T09:48:00"},
      {"11/2/2026 12:05 AM", "2026-11-02T00:05:00"},
      {"11/2/2026 1:48:30 PM", "2026-11-02T13:48:30"},
      {"25/02/2026 09:48", "2026-02-25T09:48:00"},  // the first cannot be a month: day first
      {"02.11.2026 09:48", "2026-11-02T09:48:00"},  // dots: day first
      {"29/02/2028 10:00", "2028-02-29T10:00:00"},
      {"29/02/2026 10:00", ""},  // no such day
      {"02/30/2026 10:00", ""},
      {"13/13/2026 10:00", ""},
      {"11/02/2026", ""},  // no time: the time of day is what the report counts by
      {"11/02/26 09:48", ""},  // a two-digit year
      {"11/02/2026 24:00", ""},
      {"11/02/2026 9:60", ""},
      {"11/02/2026 13:00 PM", ""},
      {"11/02/2026 09:48 ", ""},
      {"11-02/2026 09:48", ""},
      {"2026-11-02  09:48", ""},
      {"2026/11/02 09:48", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogDateTime(c.text).value_or(""), c.when) << c.text;
    // And a game's line holding it.
    const std::string line = std::string(c.text) + ",ANN,2,15,9,60.0,60,55,52,300";
    std::string reason;
    const auto record = ParseProgressLine(line, reason);
    EXPECT_EQ(record.has_value(), *c.when != '\0') << c.text << ": " << reason;
    if (record) {
      EXPECT_EQ(record->when, c.when);
      EXPECT_EQ(record->Day(), std::string(c.when).substr(0, 10));
    }
  }
  // A log saved back by a spreadsheet: every game read, none skipped.
  const ProgressLogContents log = ParseProgressLog(
      std::string(kProgressLogHeader) + "\r\n" +
      "11/02/2026 09:48,ANN,2,15,9,60.0,60,55,52,300\r\n"
      "11/03/2026 10:02,ANN,2,15,12,80.0,55,70,62,410\r\n");
  EXPECT_EQ(log.games.size(), 2u);
  EXPECT_TRUE(log.skipped.empty());
  // A date in no form it knows is named, with the forms it takes; bytes of
  // the terminal's are not passed on.
  std::string reason;
  EXPECT_FALSE(ParseProgressLine("2.11.26 9h48\x1b[2J,ANN,2,15,9,60.0,60,55,52,300", reason));
  EXPECT_EQ(reason, "the date \"2.11.26 9h48?[2J\" is not a date and time like 2026-03-02T09:15:00+01:00, "
                    "2026-03-02 09:15 or 03/02/2026 09:15");
}

TEST(GameLog, LinesThatAreNotAGamesAreSkippedWithTheirReason) {
  const std::string good = "2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,300";
  const struct {
    std::string line;
    const char* reason;
  } cases[] = {
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52", "9 fields, not 10"},
      {good + ",x", "11 fields, not 10"},
      {"hello", "1 field, not 10"},
      {"2026-03-02T09:15:00+01:00,\"ANN,2,15,9,60.0,60,55,52,300", "broken quotes"},
      {"2026-03-02T09:15:00+01:00,\"AN\"N,2,15,9,60.0,60,55,52,300", "broken quotes"},
      {"2026-03-02T09:15:00+01:00,AN\"N,2,15,9,60.0,60,55,52,300", "broken quotes"},
      {"2026-03-02,ANN,2,15,9,60.0,60,55,52,300",
       "the date \"2026-03-02\" is not a date and time like 2026-03-02T09:15:00+01:00, 2026-03-02 09:15 or "
       "03/02/2026 09:15"},
      {"2026-13-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,300",
       "the date \"2026-13-02T09:15:00+01:00\" is not a date and time like 2026-03-02T09:15:00+01:00, 2026-03-02 "
       "09:15 or 03/02/2026 09:15"},
      {"2026-03-02T09:15:00+01:00,A\x1B[2JN,2,15,9,60.0,60,55,52,300", "the name holds bytes that are not UTF-8 text"},
      {"2026-03-02T09:15:00+01:00,A\xC2\x9B" "2JN,2,15,9,60.0,60,55,52,300",
       "the name holds bytes that are not UTF-8 text"},
      {"2026-03-02T09:15:00+01:00,\x8E,2,15,9,60.0,60,55,52,300", "the name holds bytes that are not UTF-8 text"},
      {"2026-03-02T09:15:00+01:00," + std::string(41, 'A') + ",2,15,9,60.0,60,55,52,300",
       "the name is longer than 40 characters"},
      {"2026-03-02T09:15:00+01:00,ANN,7,15,9,60.0,60,55,52,300", "the grade is not 1 to 6"},
      {"2026-03-02T09:15:00+01:00,ANN,-2,15,9,60.0,60,55,52,300", "the grade is not 1 to 6"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,16,60.0,60,55,52,300",
       "the correct answers are not 0 to the number of sentences"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.05,60,55,52,300", "the comprehension is not a percentage like 86.6"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,100.1,60,55,52,300", "the comprehension is not a percentage like 86.6"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,9,55,52,300", "the start speed is not 10 to 1000"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,1001,52,300", "the end speed is not 10 to 1000"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,fast,300", "the average speed is not 10 to 1000"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,1e9", "the score is not a number"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,1000000000000", "the score is not a number"},
      {"2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,999999999999.99999", "the score is not a number"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(ParseProgressLine(c.line, reason).has_value()) << c.line;
    EXPECT_EQ(reason, c.reason) << c.line;
  }
  std::string reason;
  for (const std::string& line : {good, std::string("2026-03-02T09:15:00Z,,2,15,0,0,10,1000,10,0"),
                                  std::string("2026-03-02T09:15:00+01:00,\"J\xC3\x96RG, \"\"JO\"\"\",2,15,15,100,60,"
                                              "55,52,300.5")})
    EXPECT_TRUE(ParseProgressLine(line, reason).has_value()) << line << ": " << reason;
}

}  // namespace
}  // namespace rs
