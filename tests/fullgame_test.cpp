// A whole run of the program on the virtual console with the content the
// game ships with: main menu, sign-in, fifteen sentences, the report, the
// play-again menu, the high-score ranking and the way out.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace rs {
namespace {

using test::kMs;
using test::Outcome;
using test::VirtualGame;

bool RowHas(const VirtualGame& vg, int row, const std::string& text) {
  return vg.vc.Row(row).find(text) != std::string::npos;
}

TEST(FullGame, FromTheMenuToTheWayOutWithTheShippedContent) {
  VirtualGame vg;
  vg.folder.CopyShippedData();
  const std::string highBefore = vg.folder.Read("HIGH.DAT");
  std::vector<std::string> seen;
  int sentencesAnswered = 0;
  vg.vc.SetIdleHandler([&] {
    const GameState& s = vg.st();
    auto type = [&](const std::string& what, const std::string& keys) {
      seen.push_back(what);
      for (char k : keys) vg.vc.TypeIn(50 * kMs, std::string(1, k));
    };
    if (RowHas(vg, 4, "CONGRATULATIONS! YOUR SCORE OF")) {
      type("ranking", " ");
    } else if (RowHas(vg, 5, "CHOOSE WHAT YOU WANT TO DO NOW...")) {
      type("play again", "3");
    } else if (s.FrameColour == 9) {
      type("report", " ");
    } else if (RowHas(vg, 10, "1----EXPLAIN THE KEYBOARD")) {
      type("menu", "3");
    } else if (RowHas(vg, 5, "WHAT IS YOUR FIRST NAME?") && !RowHas(vg, 7, "WHAT GRADE")) {
      type("name", "pat\r");
    } else if (RowHas(vg, 7, "WHAT GRADE ARE YOU IN?")) {
      type("grade", "2");
    } else if (vg.vc.Row(25).find(" PRESS SPACE BAR TO KEEP GOING ") != std::string::npos) {
      type("display", " ");
    } else if (vg.vc.Screen().At(9, 3).code != ' ') {
      ++sentencesAnswered;
      type("choice", std::string(1, static_cast<char>('1' + s.CorrectBox)));
    }
  });
  Outcome out = vg.RunProgram();
  ASSERT_EQ(out.kind, Outcome::kProgramEnd) << (seen.empty() ? "" : seen.back());
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(sentencesAnswered, 15);
  const std::vector<Entry> path = {Entry::kMainMenu, Entry::kStartNewGame, Entry::kStartRound,
                                   Entry::kLeaveProgram};
  EXPECT_EQ(vg.entries, path);  // the play-again menu's choice 3 hands control to the way out
  const std::vector<std::string> screens = {"menu", "name", "grade"};
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3), screens);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
            (std::vector<std::string>{"report", "play again", "ranking"}));

  const GameState& s = vg.st();
  EXPECT_EQ(s.PlayerName, "PAT");
  EXPECT_EQ(s.Grade, 2);
  EXPECT_EQ(s.CorrectAnswers, 15);
  EXPECT_GT(s.Score, 1000.0f);
  // The best score of grade 2 is PAT's now, saved to HIGH.DAT; grade 1's
  // lines are unchanged.
  EXPECT_EQ(s.HighScores.HighName[2][4], "PAT");
  EXPECT_EQ(s.HighScores.HighScore[2][4], s.Score);
  const std::string highAfter = vg.folder.Read("HIGH.DAT");
  EXPECT_EQ(highAfter.substr(0, 60), highBefore.substr(0, 60));
  EXPECT_NE(highAfter.find("PAT\r\n" + StandardForm(s.Score) + "\r\n"), std::string::npos);
  // The way out: an 80-column screen, cleared.
  EXPECT_EQ(vg.vc.Screen().Width(), 80);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(vg.vc.Row(row), std::string(80, ' '));
}

TEST(FullGame, MissingContentFileEndsWithItsName) {
  VirtualGame vg;
  vg.folder.CopyShippedData();
  std::filesystem::remove(vg.folder.path() / "MAST4.DAT");
  vg.vc.Type("3");
  vg.vc.TypeText("ABE\r4");
  Outcome out = vg.RunProgram();
  ASSERT_EQ(out.kind, Outcome::kFileError);
  EXPECT_EQ(out.report, "File not found: MAST4.DAT");
}

}  // namespace
}  // namespace rs
