// The end-of-game report: the advice by band, the result lines in the
// standard number form, the blue frame and the keep-going wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "results/ProgressLog.h"
#include "results/Report.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

// Columns 4 to 39 of a row: the text area the report writes.
std::string Inside(VirtualGame& vg, int row) { return vg.vc.Screen().RowText(row, 4, 39); }
// The text area is 36 columns wide, so padding the expected text with blanks makes a comparison
// also catch leftovers to its right. A string longer than 36 would be cut, so expected lines must
// fit.
std::string Pad(std::string s) {
  s.resize(36, ' ');
  return s;
}

// Sets up a finished game of fifteen sentences. A total of 900 over 15 sentences read is an
// average of 60 words per minute; tests that need other totals overwrite them afterwards. The
// default name is the one written into the band texts below.
void SetGame(VirtualGame& vg, Int16 correct, const Text& name = "ANNA") {
  vg.StartUpState();
  GameState& s = vg.st();
  s.PlayerName = name;
  s.CorrectAnswers = correct;
  s.SentenceNumber = 15;
  s.SentencesRead = 15;
  s.WpmTotal = 900;
  s.Score = 4321.0f;
}

// The advice is two texts, a and b, each wrapped over two rows. The strings hold the exact wrap: a
// first row may end in a blank, and a continued row starts with one.
struct ReportCase {
  Int16 correct;
  const char* comprehension;  // row 16 from column 4
  const char* a1;             // rows 5, 6, 8 and 9
  const char* a2;
  const char* b1;
  const char* b2;
};

// The first row is 35 characters with its closing blank; LOTS would need 39, so it moves down. Two
// of 15 is the highest count in this band.
const ReportCase kBand0{2, "YOUR COMPREHENSION WAS: 13.3 %", "DON'T GIVE UP, ANNA! READING TAKES ",
                        " LOTS OF PRACTICE.", "SLOW DOWN A LITTLE, OR TRY A LOWER ",
                        " GRADE FOR NOW."};
const ReportCase kBand1{3, "YOUR COMPREHENSION WAS: 20 %", "ANNA, YOU ARE HAVING TROUBLE ",
                        " PICKING THE RIGHT ANSWER.", "MAYBE YOU SHOULD SLOW DOWN OR TRY A ",
                        " LOWER GRADE."};
const ReportCase kBand2{6, "YOUR COMPREHENSION WAS: 40 %", "YOU ARE MISSING QUITE A FEW OF ",
                        " THESE, ANNA.", "BE SURE TO READ ALL THE CHOICES ", " CAREFULLY!"};
const ReportCase kBand3{9, "YOUR COMPREHENSION WAS: 60 %", "YOUR COMPREHENSION COULD BE BETTER, ",
                        " ANNA.", "MAKE SURE YOU READ EACH SENTENCE ", " CAREFULLY!!"};
// The second text takes 22 characters, so row 9 must be blank.
const ReportCase kBand4{12, "YOUR COMPREHENSION WAS: 80 %", "YOU ARE DOING VERY WELL WITH THESE ",
                        " SENTENCES, ANNA!", "KEEP UP THE GOOD WORK!", ""};
const ReportCase kBand5{15, "YOUR COMPREHENSION WAS: 100 %", "ANNA, YOUR COMPREHENSION IS ",
                        " EXCELLENT!", "TRY TO IMPROVE YOUR SPEED OR GO TO ", " A HIGHER GRADE!"};

// Works on its own copy, so the shared band constants stay as they are. The advice is kept, which
// makes the case claim that the new count falls in the same band.
ReportCase WithCount(ReportCase c, Int16 correct, const char* comprehension) {
  c.correct = correct;
  c.comprehension = comprehension;
  return c;
}

// The trace names the count in a failure, since the same checks serve many cases.
void ExpectReport(VirtualGame& vg, const ReportCase& c) {
  SCOPED_TRACE(testing::Message() << c.correct << " correct");
  EXPECT_EQ(Inside(vg, 5), Pad(c.a1));
  EXPECT_EQ(Inside(vg, 6), Pad(c.a2));
  EXPECT_EQ(Inside(vg, 8), Pad(c.b1));
  EXPECT_EQ(Inside(vg, 9), Pad(c.b2));
  // The 15 matches the sentence number that SetGame stores.
  EXPECT_EQ(Inside(vg, 14),
            Pad("YOU GOT " + std::to_string(c.correct) + " OUT OF 15 CORRECT."));
  EXPECT_EQ(Inside(vg, 16), Pad(c.comprehension));
}

TEST(Report, AdviceAndResultsByBand) {
  const std::vector<ReportCase> cases = {
      kBand0,
      WithCount(kBand0, 0, "YOUR COMPREHENSION WAS: 0 %"),
      kBand1,
      WithCount(kBand1, 5, "YOUR COMPREHENSION WAS: 33.3 %"),
      kBand2,
      WithCount(kBand2, 8, "YOUR COMPREHENSION WAS: 53.3 %"),
      kBand3,
      WithCount(kBand3, 11, "YOUR COMPREHENSION WAS: 73.3 %"),
      kBand4,
      WithCount(kBand4, 13, "YOUR COMPREHENSION WAS: 86.6 %"),
      WithCount(kBand4, 14, "YOUR COMPREHENSION WAS: 93.3 %"),
      kBand5,
  };
  for (const auto& c : cases) {
    VirtualGame vg;
    SetGame(vg, c.correct);
    // The key is queued before the run because the report ends in a wait; with no key the run
    // would end as kScriptEnded instead of returning.
    vg.vc.Type(keys::kSpace);
    EXPECT_EQ(vg.Run([&] { ShowReport(vg.game); }).kind, Outcome::kReturned);
    ExpectReport(vg, c);
  }
}

// Checks literal text over its exact width, without Pad or the line built in ExpectReport. 13 / 15
// is 86.66..., shown as 86.6, so the figure is cut and not rounded.
TEST(Report, ThirteenOfFifteenReadsExactly) {
  VirtualGame vg;
  SetGame(vg, 13);
  vg.vc.Type(keys::kSpace);
  vg.Run([&] { ShowReport(vg.game); });
  EXPECT_EQ(vg.vc.Screen().RowText(14, 4, 32), "YOU GOT 13 OUT OF 15 CORRECT.");
  EXPECT_EQ(vg.vc.Screen().RowText(16, 4, 33), "YOUR COMPREHENSION WAS: 86.6 %");
}

TEST(Report, AGameTheLogCouldNotTakeIsToldOnTheReport) {
  for (const bool unwritable : {false, true}) {
    VirtualGame vg;
    SetGame(vg, 13);
    vg.st().Grade = 3;
    vg.st().StartWpm = 60;
    vg.st().Wpm = 60;
    // A folder in the log's place: the line cannot be written.
    if (unwritable) std::filesystem::create_directory(vg.folder.path() / "PROGRESS.CSV");
    // The log is tried before the report is shown, so that row 12 can tell how it went.
    LogFinishedGame(vg.game);
    vg.vc.Type(keys::kSpace);
    vg.Run([&] { ShowReport(vg.game); });
    // When the line was written, row 12 must be blank.
    EXPECT_EQ(Inside(vg, 12), Pad(unwritable ? "THIS GAME COULD NOT GO IN THE LOG." : "")) << unwritable;
    EXPECT_EQ(vg.game.gameLogProblem.empty(), !unwritable);
  }
}

TEST(Report, AverageSpeedIsCutAndScoreShown) {
  VirtualGame vg;
  SetGame(vg, 13);
  // 1000 / 15 is 66.67; rounding would show 67, cutting shows 66.
  vg.st().WpmTotal = 1000;
  vg.st().SentencesRead = 15;
  vg.st().Score = 2750.0f;
  vg.vc.Type(keys::kSpace);
  vg.Run([&] { ShowReport(vg.game); });
  EXPECT_EQ(Inside(vg, 18), Pad("AVERAGE WORDS PER MINUTE WAS: 66"));
  EXPECT_EQ(Inside(vg, 20), Pad("YOUR ENDING SCORE WAS: 2750"));
}

TEST(Report, BlueFrameGreyTextAndKeepGoingPrompt) {
  VirtualGame vg;
  SetGame(vg, 13);
  const Outcome out = vg.Run([&] { ShowReport(vg.game); });  // no key: still waiting
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(vg.st().FrameColour, 9);
  // Colour 9 is stored as it is, but the cell's background reads 1, which is 9 without its bright
  // bit (9 - 8).
  EXPECT_EQ(vg.vc.Screen().At(1, 2).background, 1);   // 9 shows as blue
  EXPECT_EQ(vg.vc.Screen().At(12, 40).background, 1);
  // With 13 correct, row 5 starts with the Y of YOU ARE DOING VERY WELL; the text itself is grey
  // (7) on black (0), not on the frame's blue.
  EXPECT_EQ(vg.vc.Screen().At(5, 4), (Cell{'Y', 7, 0}));
  EXPECT_EQ(vg.vc.Screen().At(20, 4), (Cell{'Y', 7, 0}));
  EXPECT_EQ(vg.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
  EXPECT_FALSE(vg.vc.Screen().CursorVisible());
}

TEST(Report, WaitsForTheSpaceBarOrAHotKey) {
  struct Case {
    std::vector<std::string> keys;
    int clicks;
    bool menu;
    bool quit;
  };
  // Each key read clicks once, including the one that ends the wait: four keys up to the space bar
  // give four clicks. A hot key sets its flag and the report still returns normally.
  const Case cases[] = {
      {{"a", keys::kEnter, keys::kUp, keys::kSpace}, 4, false, false},
      {{"x", keys::kCtrlA}, 2, true, false},
      {{keys::kCtrlC}, 1, false, true},
  };
  for (const auto& c : cases) {
    VirtualGame vg;
    SetGame(vg, 7);
    for (const auto& k : c.keys) vg.vc.Type(k, 100 * test::kMs);
    vg.vc.Type("z");  // never read: the report has returned before it
    // Leaves just the report's own tones to be counted.
    vg.vc.ClearSoundLog();
    EXPECT_EQ(vg.Run([&] { ShowReport(vg.game); }).kind, Outcome::kReturned);
    // The one key left is the z, which shows that the wait stopped at the ending key.
    EXPECT_EQ(vg.vc.KeysLeft(), 1u);
    EXPECT_EQ(test::CountTones(vg.vc.SoundLog(), 2000), c.clicks);
    EXPECT_EQ(vg.st().MenuKeyPressed, c.menu);
    EXPECT_EQ(vg.st().QuitKeyPressed, c.quit);
  }
}

// Both reports run on the same game and screen, so text or state kept from the first would show up
// in the second.
TEST(Report, FewCorrectAnswersNeverShowAnEarlierReportsAdvice) {
  VirtualGame vg;
  SetGame(vg, 15);
  vg.vc.Type(keys::kSpace);
  vg.Run([&] { ShowReport(vg.game); });
  ExpectReport(vg, kBand5);
  vg.st().CorrectAnswers = 2;
  vg.vc.Type(keys::kSpace);
  vg.Run([&] { ShowReport(vg.game); });
  ExpectReport(vg, kBand0);
}

// A text stands whole on two 36-column lines when it is at most 36
// characters long, or when it has a blank among its first 36 characters
// and at most 35 characters after the last of those blanks.
bool FitsTwoLines(const std::string& text) {
  if (text.size() <= 36) return true;
  // Position 35 is the 36th character, so a blank in the last column still counts as a break.
  const std::size_t lastBlank = text.find_last_of(' ', 35);
  // The limit is 35 because the second row starts with a blank. With ten W's in the lowest band,
  // the last usable blank is at position 34 and 23 characters follow it, which fits.
  return lastBlank != std::string::npos && text.size() - (lastBlank + 1) <= 35;
}

TEST(Report, EveryAdviceFitsForNamesUpToTenCharacters) {
  std::vector<std::string> names;
  // Gives the lengths 0 to 10, the empty name included. The names added next hold blanks, which
  // move the places where a line can break.
  for (std::size_t n = 0; n <= 10; ++n) names.push_back(std::string("WWWWWWWWWW").substr(0, n));
  names.insert(names.end(), {"JO ANN LEE", "A B C D E", "MARY 2", "1234567890"});
  for (int band = 0; band <= 5; ++band)
    for (const auto& name : names) {
      const auto [a, b] = AdviceTexts(band, name);
      EXPECT_TRUE(FitsTwoLines(a)) << "band " << band << ": " << a;
      EXPECT_TRUE(FitsTwoLines(b)) << "band " << band << ": " << b;
      // The name belongs in the first text of each band. For the empty name this check passes
      // whatever the text is.
      EXPECT_NE(a.find(name), std::string::npos) << "band " << band;
    }
}

TEST(Report, LongNameInTheLowestBandStandsWholeOnScreen) {
  VirtualGame vg;
  SetGame(vg, 1, "WWWWWWWWWW");
  vg.vc.Type(keys::kSpace);
  vg.Run([&] { ShowReport(vg.game); });
  // The longer name pushes TAKES to the second row: with it the first would need 40 columns.
  EXPECT_EQ(Inside(vg, 5), Pad("DON'T GIVE UP, WWWWWWWWWW! READING "));
  EXPECT_EQ(Inside(vg, 6), Pad(" TAKES LOTS OF PRACTICE."));
}

TEST(Report, AdviceBandBoundaries) {
  // Indexed by the number correct. A band is three answers wide, 20 % of fifteen: 2 is still band
  // 0 and 3 starts band 1. Band 5 needs all fifteen, so 14 stays in band 4.
  const int expected[16] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5};
  for (Int16 correct = 0; correct <= 15; ++correct)
    EXPECT_EQ(AdviceBand(correct, 15), expected[correct]) << correct;
}

}  // namespace
}  // namespace rs
