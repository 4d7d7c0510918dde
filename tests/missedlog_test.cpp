// MISSED.CSV beside the game log: a game on the virtual console writes a
// line for each sentence answered wrongly or not in time (or one line when
// none was), right after its line in PROGRESS.CSV and with that line's
// date, name and grade; the reader takes only the file's own lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "console/CodePage437.h"
#include "console/Keys.h"
#include "results/MissedLog.h"
#include "results/ProgressLog.h"

namespace rs {
namespace {

using test::kMs;
using test::Outcome;
using test::TempFolder;
using test::VirtualGame;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader = kBom + kMissedLogHeader + "\r\n";

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// A child playing from the main menu with the shipped content: signs in
// as PAT in grade 2, answers the sentences in `wrong` with the box after
// the right one, lets the time run out on those in `late`, and answers the
// others rightly. It notes, as the screen shows them, each sentence shown
// and each box chosen, and when the first sentence came up and when each
// answer was typed.
struct Child {
  explicit Child(VirtualGame& game) : vg(game) {
    vg.folder.CopyShippedData();
    vg.vc.SetIdleHandler([this] { OnIdle(); });
  }
  VirtualGame& vg;
  std::set<int> wrong;
  std::set<int> late;
  std::string playAgain = "3";
  bool secondGameRight = false;  // `wrong` is for the first game only
  std::map<int, std::string> shown;   // by sentence number, the last game's
  std::map<int, std::string> chosen;  // the boxes chosen wrongly
  Time firstShown = 0;
  Time lastAnswer = 0;

 private:
  bool RowHas(int row, const std::string& text) const { return vg.vc.Row(row).find(text) != std::string::npos; }
  // The two rows of a sentence (or a box) as one text, as it was joined
  // before it was cut into lines.
  std::string TwoRows(int row) const {
    const std::string first = Trimmed(vg.vc.Screen().RowText(row, 3, 38));
    const std::string second = Trimmed(vg.vc.Screen().RowText(row + 1, 3, 38));
    return Cp437ToUtf8(second.empty() ? first : first + " " + second);
  }
  void Type(const std::string& keys) {
    for (char k : keys) vg.vc.TypeIn(50 * kMs, std::string(1, k));
  }
  void OnIdle() {
    const GameState& s = vg.st();
    const bool boxes = vg.vc.Screen().At(9, 3).code != ' ';
    if (RowHas(4, "CONGRATULATIONS! YOUR SCORE OF")) {
      Type(" ");
    } else if (RowHas(5, "CHOOSE WHAT YOU WANT TO DO NOW...")) {
      Type(playAgain.substr(0, 1));
      playAgain.erase(0, 1);
    } else if (s.FrameColour == 9) {
      ++reports_;
      Type(" ");  // the report
    } else if (RowHas(10, "1----EXPLAIN THE KEYBOARD")) {
      Type(menuSeen_++ == 0 ? "3" : "6");
    } else if (RowHas(5, "WHAT IS YOUR FIRST NAME?") && !RowHas(7, "WHAT GRADE")) {
      Type("pat\r");
    } else if (RowHas(7, "WHAT GRADE ARE YOU IN?")) {
      Type("2");
    } else if (vg.vc.Row(25).find(" PRESS SPACE BAR TO KEEP GOING ") != std::string::npos) {
      if (!boxes) {
        // The sentence is shown: skipped at once.
        if (s.SentenceNumber == 1) {
          firstShown = vg.vc.Now();
          shown.clear();
          chosen.clear();
        }
        shown[s.SentenceNumber] = TwoRows(5);
      }
      Type(" ");
    } else if (boxes && late.count(s.SentenceNumber) == 0) {
      const bool miss = wrong.count(s.SentenceNumber) > 0 && !(secondGameRight && reports_ > 0);
      const int box = miss ? (s.CorrectBox + 1) % 4 : s.CorrectBox;
      if (miss) chosen[s.SentenceNumber] = TwoRows(3 * box + 9);
      Type(std::string(1, static_cast<char>('1' + box)));
      lastAnswer = vg.vc.Now() + 50 * kMs;
    }
    // On the sentences in `late` nothing is typed: the time runs out.
  }
  int menuSeen_ = 0;
  int reports_ = 0;
};

std::vector<std::string> Lines(std::string text) {
  if (text.substr(0, 3) == kBom) text.erase(0, 3);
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

// The first three fields of a line: the date and time, the name, the grade.
std::string GameOf(const std::string& line) {
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) at = line.find(',', at) + 1;
  return line.substr(0, at);
}

TEST(MissedLog, AGameWritesEachSentenceMissedWithWhatWasShownAndChosen) {
  VirtualGame vg;
  vg.vc.SetCalendar({2026, 11, 5, 14, 3, 9, 60});
  vg.folder.Write("SETTINGS.DAT", "READING CHECK,ON\r\n");
  Child child(vg);
  child.wrong = {3, 12};
  child.late = {7};
  ASSERT_EQ(vg.RunProgram().kind, Outcome::kProgramEnd);
  EXPECT_EQ(vg.game.gameLogProblem, "");

  const std::string missed = vg.folder.Read(kMissedLogName);
  ASSERT_EQ(missed.substr(0, kHeader.size()), kHeader);
  const std::vector<std::string> lines = Lines(missed);
  ASSERT_EQ(lines.size(), 4u) << missed;

  // The game's line in PROGRESS.CSV is the one the missed lines name.
  const std::vector<std::string> progress = Lines(vg.folder.Read(kProgressLogName));
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(GameOf(progress[1]), "2026-11-05T14:03:09+01:00,PAT,2,");
  EXPECT_EQ(progress[1].substr(GameOf(progress[1]).size(), 6), "15,12,");  // 12 of 15 right

  const MissedLogContents back = ParseMissedLog(missed);
  EXPECT_TRUE(back.skipped.empty());
  ASSERT_EQ(back.lines.size(), 3u);
  const int seconds = back.lines[0].seconds;
  // From the first sentence shown to the last answer, on the game's clock.
  const double measured = static_cast<double>(child.lastAnswer - child.firstShown) / (1000.0 * kMs);
  EXPECT_GT(measured, 20.0);
  EXPECT_LE(std::abs(seconds - measured), 1.0) << measured;
  const struct {
    int sentence;
    std::string chosen;
  } expected[] = {{3, child.chosen[3]}, {7, ""}, {12, child.chosen[12]}};
  for (std::size_t i = 0; i < 3; ++i) {
    const MissedRecord& r = back.lines[i];
    const int n = expected[i].sentence;
    EXPECT_EQ(GameOf(lines[i + 1]), GameOf(progress[1]));
    EXPECT_EQ(r.sentence, n);
    EXPECT_TRUE(r.readingCheck);
    EXPECT_EQ(r.seconds, seconds);
    EXPECT_FALSE(child.shown[n].empty());
    EXPECT_EQ(r.shown, child.shown[n]) << n;
    EXPECT_EQ(r.chosen, expected[i].chosen) << n;
    EXPECT_NE(r.chosen, r.shown);
  }
  EXPECT_FALSE(child.chosen[3].empty());
  EXPECT_EQ(lines[2], "2026-11-05T14:03:09+01:00,PAT,2,ON," + std::to_string(seconds) + ",7," +
                          CsvField(child.shown[7]) + ",");
}

TEST(MissedLog, AGameWithNothingMissedWritesOneLineAndPlayingAgainStartsAfresh) {
  VirtualGame vg;
  vg.vc.SetCalendar({2027, 1, 31, 8, 0, 0, 0});
  Child child(vg);
  child.wrong = {15};
  child.secondGameRight = true;
  child.playAgain = "13";  // the same child again, then leave
  ASSERT_EQ(vg.RunProgram().kind, Outcome::kProgramEnd);
  // The second game is played with nothing wrong.
  const std::vector<std::string> lines = Lines(vg.folder.Read(kMissedLogName));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], kMissedLogHeader);
  EXPECT_EQ(lines[1].rfind("2027-01-31T08:00:00+00:00,PAT,2,OFF,", 0), 0u) << lines[1];
  const MissedLogContents back = ParseMissedLog(vg.folder.Read(kMissedLogName));
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_EQ(back.lines[0].sentence, 15);
  EXPECT_EQ(back.lines[1].sentence, 0);
  EXPECT_EQ(lines[2], "2027-01-31T08:00:00+00:00,PAT,2,OFF," + std::to_string(back.lines[1].seconds) + ",,,");
  EXPECT_GT(back.lines[1].seconds, 10);
}

TEST(MissedLog, TheGamesRecordsMakeLinesInCsvAndUtf8) {
  GameState s;
  s.PlayerName = "O\"NEIL, \x8E";
  s.Grade = 4;
  s.ReadingCheck = false;
  s.FirstShownAt = 1000 * kMs;
  s.LastAnswerAt = 92'500 * kMs;  // 91.5 s: 92
  s.MissedSentences = {{2, "A \"CAT\", SAT.", "A DOG SAT."}, {9, "\x84LF RAN.", ""}};
  GameRecord game;
  game.when = "2026-03-02T09:15:00+01:00";
  game.name = Cp437ToUtf8(s.PlayerName);
  game.grade = 4;
  const std::string lines = MissedLogLines(FinishedGameMissed(s, game));
  EXPECT_EQ(lines,
            "2026-03-02T09:15:00+01:00,\"O\"\"NEIL, \xC3\x84\",4,OFF,92,2,\"A \"\"CAT\"\", SAT.\",A DOG SAT.\r\n"
            "2026-03-02T09:15:00+01:00,\"O\"\"NEIL, \xC3\x84\",4,OFF,92,9,\xC3\xA4LF RAN.,\r\n");
  std::string reason;
  const auto back = ParseGameMissedLines(lines, reason);
  ASSERT_TRUE(back.has_value()) << reason;
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].name, "O\"NEIL, \xC3\x84");
  EXPECT_EQ((*back)[0].shown, "A \"CAT\", SAT.");
  EXPECT_EQ((*back)[1].chosen, "");
}

TEST(MissedLog, PlayingTimeIsRoundedToWholeSeconds) {
  const struct {
    Time first, last;
    int seconds;
  } cases[] = {{0, 0, 0}, {0, 499 * kMs, 0}, {0, 500 * kMs, 1}, {5 * kMs, 1504 * kMs, 1},
               {0, 1500 * kMs, 2}, {3000 * kMs, 1000 * kMs, 0}};
  for (const auto& c : cases) {
    GameState s;
    s.FirstShownAt = c.first;
    s.LastAnswerAt = c.last;
    EXPECT_EQ(PlayingSeconds(s), c.seconds) << c.first << " " << c.last;
  }
}

TEST(MissedLog, TheReaderRefusesBrokenLinesWithTheirReason) {
  const std::string game = "2026-03-02T09:15:00+01:00,ANN,2,";
  const struct {
    std::string line;
    const char* reason;  // "" when the line is one of the file's
  } cases[] = {
      {game + "ON,95,3,THE CAT SAT.,THE DOG SAT.", ""},
      {game + "OFF,0,,,", ""},
      {game + "OFF,95,15,\"A, B.\",", ""},
      {game + "OFF,95,3,THE CAT SAT.", "7 fields, not 8"},
      {game + "OFF,95,3,THE CAT SAT.,X,Y", "9 fields, not 8"},
      {game + "OFF,95,3,\"THE CAT,X", "broken quotes"},
      {"yesterday,ANN,2,OFF,95,3,A.,B.", "the date and time is not one like 2026-03-02T09:15:00+01:00"},
      {"2026-03-02T09:15:00+01:00,ANN,7,OFF,95,3,A.,B.", "the grade is not 1 to 6"},
      {"2026-03-02T09:15:00+01:00,\x8E,2,OFF,95,3,A.,B.", "the name holds bytes that are not UTF-8 text"},
      {"2026-03-02T09:15:00+01:00," + std::string(41, 'A') + ",2,OFF,95,3,A.,B.",
       "the name is longer than 40 characters"},
      {game + "on,95,3,A.,B.", "the reading check is not ON or OFF"},
      {game + "YES,95,3,A.,B.", "the reading check is not ON or OFF"},
      {game + "OFF,-1,3,A.,B.", "the seconds are not a whole number from 0 to 604800"},
      {game + "OFF,9.5,3,A.,B.", "the seconds are not a whole number from 0 to 604800"},
      {game + "OFF,95,0,A.,B.", "the sentence is not 1 to 15"},
      {game + "OFF,95,16,A.,B.", "the sentence is not 1 to 15"},
      {game + "OFF,95,3,,B.", "the sentence shown is not 1 to 255 characters of UTF-8 text"},
      {game + "OFF,95,3,A\x01.,B.", "the sentence shown is not 1 to 255 characters of UTF-8 text"},
      {game + "OFF,95,3," + std::string(256, 'A') + ",B.",
       "the sentence shown is not 1 to 255 characters of UTF-8 text"},
      {game + "OFF,95,3,A.,\xFF", "the sentence chosen is not up to 255 characters of UTF-8 text"},
      {game + "OFF,95,,A.,", "a sentence's texts without its number"},
  };
  for (const auto& c : cases) {
    std::string reason;
    const auto r = ParseMissedLine(c.line, reason);
    EXPECT_EQ(r.has_value(), *c.reason == '\0') << c.line;
    if (!r) {
      EXPECT_EQ(reason, c.reason) << c.line;
    }
  }
}

TEST(MissedLog, AGamesLinesAreReadWholeOrNotAtAll) {
  const std::string a = "2026-03-02T09:15:00+01:00,ANN,2,OFF,80,3,A CAT.,A DOG.\r\n";
  const std::string b = "2026-03-02T09:15:00+01:00,ANN,2,OFF,80,5,A HEN.,\r\n";
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += a;
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {a + b, ""},
      {sixteen, ""},
      {sixteen + a, "more than 16 lines"},
      {"", "no lines"},
      {a + b.substr(0, b.size() - 2), "line 2 does not end CR LF"},
      {a + b.substr(0, b.size() - 2) + "\n", "line 2 does not end CR LF"},
      {a + "2026-03-02T09:15:01+01:00,ANN,2,OFF,80,5,A HEN.,\r\n", "line 2 is of another game than line 1"},
      {a + "2026-03-02T09:15:00+01:00,ANN,3,OFF,80,5,A HEN.,\r\n", "line 2 is of another game than line 1"},
      {a + "2026-03-02T09:15:00+01:00,ANN,2,OFF,80,5,A\rHEN.,\r\n", "line 2: the sentence shown is not 1 to 255 characters of UTF-8 text"},
      {a + "x\r\n", "line 2: 1 field, not 8"},
  };
  for (const auto& c : cases) {
    std::string reason;
    const auto r = ParseGameMissedLines(c.bytes, reason);
    EXPECT_EQ(r.has_value(), *c.reason == '\0') << c.bytes;
    if (!r) {
      EXPECT_EQ(reason, c.reason) << c.bytes;
    }
  }
}

TEST(MissedLog, TheFileSkipsWhatIsNotItsOwnAndPassesOverItsHeader) {
  const std::string good = "2026-03-02T09:15:00+01:00,ANN,2,OFF,80,3,A CAT.,A DOG.\r\n";
  const MissedLogContents back =
      ParseMissedLog(kHeader + good + "\r\n" + "2026-03-02,ANN\r\n" + std::string(kMissedLogHeader) + "\r\n" + good);
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_EQ(back.lines[0].line, 2u);
  EXPECT_EQ(back.lines[1].line, 6u);
  ASSERT_EQ(back.skipped.size(), 1u);
  EXPECT_EQ(back.skipped[0].line, 4u);
  EXPECT_EQ(back.skipped[0].reason, "2 fields, not 8");
}

TEST(MissedLog, AnUnwritableFileLeavesTheGameAndItsLogGoingAndIsTold) {
  VirtualGame vg;
  // A folder where the file should be: nothing can be appended to it.
  std::filesystem::create_directory(vg.folder.path() / kMissedLogName);
  Child child(vg);
  child.wrong = {4};
  const Outcome out = vg.RunProgram();
  ASSERT_EQ(out.kind, Outcome::kProgramEnd);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(vg.game.gameLogProblem, "Could not write the missed sentences (Not a file): MISSED.CSV");
  EXPECT_FALSE(vg.game.lastGameNotLogged);  // the game's own line is written
  EXPECT_EQ(ParseProgressLog(vg.folder.Read(kProgressLogName)).games.size(), 1u);
}

TEST(MissedLog, AppendsWriteTheHeaderOnceAndOnlyAfterTheGamesLine) {
  const std::string line = "2026-03-02T09:15:00+01:00,ANN,2,15,9,60.0,60,55,52,300\r\n";
  const std::string missed = "2026-03-02T09:15:00+01:00,ANN,2,OFF,80,,,\r\n";
  TempFolder folder;
  EXPECT_EQ(AppendToGameLogs(folder.str(), line, missed).missed, "");
  EXPECT_EQ(AppendToGameLogs(folder.str(), line, missed).missed, "");
  EXPECT_EQ(folder.Read(kMissedLogName), kHeader + missed + missed);
  // A game log that cannot be written: MISSED.CSV is left alone.
  TempFolder other;
  std::filesystem::create_directory(other.path() / kProgressLogName);
  const GameLogsWritten written = AppendToGameLogs(other.str(), line, missed);
  EXPECT_EQ(written.progress, "Not a file");
  EXPECT_FALSE(std::filesystem::exists(other.path() / kMissedLogName));
}

}  // namespace
}  // namespace rs
