// Signing in: the name field's editing rules, the grade question, and the
// hot keys at each point.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "content/EntryEditor.h"
#include "content/SignIn.h"
#include "shell/screen/Frame.h"

namespace rs {
namespace {

using test::CountTones;
using test::Outcome;
using test::VirtualGame;

constexpr int kFieldFirst = 29;

class SignInTest : public ::testing::Test {
 protected:
  VirtualGame vg;
  GameState& st = vg.st();
  void SetUp() override {
    vg.StartUpState();
    st.FrameColour = 4;
    DrawFrame(vg.game);
  }
  Outcome SignInNow() {
    return vg.Run([&] { SignIn(vg.game); });
  }
  std::string Field() const { return vg.vc.Screen().RowText(5, kFieldFirst, kFieldFirst + 9); }
  int ErrorTones() const { return CountTones(vg.vc.SoundLog(), 250); }
};

TEST_F(SignInTest, SmallLettersAreTypedAsCapitals) {
  vg.vc.TypeText("ann\r");
  Outcome out = SignInNow();
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);  // waiting at the grade question
  EXPECT_EQ(st.PlayerName, "");  // taken with the grade
  EXPECT_EQ(Field(), "ANN       ");
  EXPECT_EQ(vg.vc.Row(7).substr(2, 23), "WHAT GRADE ARE YOU IN? ");
  EXPECT_EQ(vg.vc.Screen().CursorColumn(), 26);
  EXPECT_TRUE(vg.vc.Screen().CursorVisible());
  // Each key read by the editor clicks; the grade question is reached.
  EXPECT_EQ(CountTones(vg.vc.SoundLog(), 2000), 4);
}

TEST_F(SignInTest, QuestionPromptAndFieldPlaces) {
  vg.vc.TypeText("A\r");
  SignInNow();
  EXPECT_EQ(vg.vc.Row(5).substr(2, 36), "WHAT IS YOUR FIRST NAME?  A         ");
  // The reminder on row 25, with the Enter key's symbol.
  EXPECT_EQ(vg.vc.Screen().RowText(25, 8, 32), " PRESS \x11\xC4\xD9 AFTER ENTRIES ");
  EXPECT_EQ(vg.vc.Row(7).substr(2, 23), "WHAT GRADE ARE YOU IN? ");
}

// Enter on a field with no name gets the error tone, and the field waits
// for a name: a sentence is never without its subject.
TEST_F(SignInTest, EnterWithoutANameIsRefused) {
  for (const char* typed : {"\r", "   \r", "A\b\r"}) {
    SCOPED_TRACE(testing::PrintToString(typed));
    VirtualGame fresh;
    fresh.StartUpState();
    DrawFrame(fresh.game);
    fresh.vc.ClearSoundLog();
    fresh.vc.TypeText(typed);
    Outcome out = fresh.Run([&] { SignIn(fresh.game); });
    EXPECT_EQ(out.kind, Outcome::kScriptEnded);  // still in the name field
    EXPECT_EQ(CountTones(fresh.vc.SoundLog(), 250), 1);
    EXPECT_EQ(fresh.vc.Row(7).substr(2, 4), "    ");  // no grade question yet
    EXPECT_EQ(fresh.vc.Screen().CursorRow(), 5);
  }
  vg.vc.TypeText("\rBO\r4");
  SignInNow();
  EXPECT_EQ(st.PlayerName, "BO");
  EXPECT_EQ(st.Grade, 4);
}

struct EditCase {
  const char* name;
  std::vector<std::string> keys;
  const char* field;      // what the screen shows
  const char* result;     // the stripped text
  int errorTones;
};

class EditTable : public ::testing::TestWithParam<EditCase> {};

// Printed by its name (the struct's padding bytes mean nothing).
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

std::string EditCaseName(const ::testing::TestParamInfo<EditCase>& param) { return param.param.name; }

TEST_P(EditTable, EditsTheField) {
  const EditCase& c = GetParam();
  VirtualGame vg;
  vg.StartUpState();
  Console& con = vg.vc.console();
  con.MoveCursor(5, kFieldFirst);
  con.SetCursorVisible(true);
  for (const auto& k : c.keys) vg.vc.Type(k);
  vg.vc.Type(keys::kEnter);
  std::string result;
  Outcome out = vg.Run([&] { result = EditEntryLine(vg.game, kFieldFirst); });
  ASSERT_EQ(out.kind, Outcome::kReturned);
  EXPECT_EQ(vg.vc.Screen().RowText(5, kFieldFirst, kFieldFirst + 9), c.field);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(CountTones(vg.vc.SoundLog(), 250), c.errorTones);
}

const std::string L = keys::kLeft, R = keys::kRight, B = keys::kBackspace;

INSTANTIATE_TEST_SUITE_P(
    Cases, EditTable,
    ::testing::Values(
        EditCase{"Ann", {"a", "n", "n"}, "ANN       ", "ANN", 0},
        EditCase{"TenThenEleventhRefused",
                 {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}, "ABCDEFGHIJ", "ABCDEFGHIJ", 1},
        EditCase{"BackspaceErasesTheTenth",
                 {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", B}, "ABCDEFGHI ", "ABCDEFGHI", 1},
        EditCase{"BackspaceClosesTheGap", {"A", "B", "C", "D", "E", L, L, B}, "ABDE      ", "ABDE", 0},
        EditCase{"TwoWordsKeepTheirBlank", {"A", "L", " ", "B", "O"}, "AL BO     ", "AL BO", 0},
        EditCase{"RightRightThenTyping", {R, R, "A", "B"}, "  AB      ", "AB", 0},
        EditCase{"LeftAtFirstColumnRefused", {L, "X"}, "X         ", "X", 1},
        EditCase{"BackspaceAtFirstColumnRefused", {B, "Y"}, "Y         ", "Y", 1},
        EditCase{"RightPastTheFieldRefused",
                 {R, R, R, R, R, R, R, R, R, R, R, "Z", L, "Q"}, "         Q", "Q", 2},
        EditCase{"PunctuationIgnoredWithoutTone", {"A", "!", ".", keys::kEscape, keys::kTab, "B"},
                 "AB        ", "AB", 0},
        EditCase{"TypingOverwrites", {"A", "B", "C", L, L, "X"}, "AXC       ", "AXC", 0},
        EditCase{"OtherExtendedKeysDoNothing", {"A", keys::kHome, keys::kUp, "B"}, "AB        ", "AB", 0}),
    EditCaseName);

TEST_F(SignInTest, BackspaceInTheMiddleLeavesCursorWhereTheErasedLetterWas) {
  Console& con = vg.vc.console();
  con.MoveCursor(5, kFieldFirst);
  for (const char* k : {"A", "B", "C", "D", "E"}) vg.vc.Type(k);
  vg.vc.Type(keys::kLeft);
  vg.vc.Type(keys::kLeft);
  vg.vc.Type(keys::kBackspace);
  Outcome out = vg.Run([&] { EditEntryLine(vg.game, kFieldFirst); });
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(Field(), "ABDE      ");
  EXPECT_EQ(con.CursorColumn(), kFieldFirst + 2);  // where C stood
}

TEST_F(SignInTest, CtrlAInsideTheFieldReturnsAtOnce) {
  vg.vc.TypeText("AB");
  vg.vc.Type(keys::kCtrlA);
  Outcome out = SignInNow();
  EXPECT_EQ(out.kind, Outcome::kReturned);
  EXPECT_TRUE(st.MenuKeyPressed);
  EXPECT_EQ(st.PlayerName, "");  // the name is not taken
  EXPECT_EQ(vg.vc.Row(7).substr(2, 4), "    ");  // no grade question
}

TEST_F(SignInTest, HotKeyPastTheFieldThenBackspaceInTheSameEdit) {
  vg.vc.console().MoveCursor(5, kFieldFirst);
  vg.vc.TypeText("ABCDEFGHIJ");
  vg.vc.Type(keys::kCtrlC);
  vg.vc.Type(keys::kBackspace);
  std::string text;
  Outcome out = vg.Run([&] { text = EditEntryLine(vg.game, kFieldFirst); });
  EXPECT_EQ(out.kind, Outcome::kReturned);
  EXPECT_TRUE(st.QuitKeyPressed);
  EXPECT_EQ(ErrorTones(), 1);
  EXPECT_EQ(Field(), "ABCDEFGHI ");
}

TEST_F(SignInTest, RefusedGradeKeysGiveToneAndMessageUntilAValidOne) {
  vg.vc.TypeText("ZOE\r");
  const std::vector<std::string> refused = {"0", "7", "9", "q", " ", keys::kCtrlA, keys::kCtrlC};
  for (const auto& k : refused) vg.vc.Type(k);
  Outcome out = vg.Run([&] {
    SignIn(vg.game);
  });
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(ErrorTones(), static_cast<int>(refused.size()));
  EXPECT_EQ(vg.vc.Screen().RowText(10, 2, 37), "GRADE MUST BE FROM 1 TO 6--TRY AGAIN");
  EXPECT_FALSE(st.MenuKeyPressed);  // Ctrl-A and Ctrl-C are just wrong grades here
  EXPECT_FALSE(st.QuitKeyPressed);
  // No click for grade keys: only the four name keys clicked.
  EXPECT_EQ(CountTones(vg.vc.SoundLog(), 2000), 4);

  vg.vc.Type("4");
  out = vg.Run([&] { SignIn(vg.game); });
}

TEST_F(SignInTest, ValidGradeClearsTheSignInLinesAndChoosesTheFiles) {
  st.Score = 0.0f;
  vg.vc.TypeText("ZOE\r0");
  vg.vc.Type("4");
  Outcome out = SignInNow();
  ASSERT_EQ(out.kind, Outcome::kReturned);
  EXPECT_EQ(st.Grade, 4);
  EXPECT_EQ(st.PlayerName, "ZOE");
  EXPECT_EQ(st.GradeFileName, "GRADE4.DAT");
  EXPECT_EQ(st.MastFileName, "MAST4.DAT");
  EXPECT_EQ(st.CandidateGrade, 4.0f);
  EXPECT_EQ(st.GradeCount, 6.0f);
  for (int row : {5, 7, 10}) EXPECT_EQ(vg.vc.Screen().RowText(row, 2, 37), std::string(36, ' ')) << row;
  EXPECT_FALSE(vg.vc.Screen().CursorVisible());
  // The reminder is gone from row 25 and the status line is shown.
  EXPECT_EQ(vg.vc.Screen().At(25, 10).code, 0xCD);
  EXPECT_EQ(vg.vc.Screen().RowText(23, 16, 24), "SCORE: 0 ");
  EXPECT_EQ(vg.vc.Screen().RowText(23, 30, 37), "WPM: 60 ");
}

TEST_F(SignInTest, ArrowAtGradeQuestionGoesToMenuKeepingOldGrade) {
  st.Grade = 2;
  st.PlayerName = "OLD";
  st.GradeFileName = "GRADE2.DAT";
  vg.vc.TypeText("NEW\r");
  vg.vc.Type(keys::kDown);
  Outcome out = vg.Run([&] { StartNewGame(vg.game); });
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kMainMenu);  // nothing was loaded: no file error
  // The old player stays whole: name, grade and the phrases with the name.
  EXPECT_EQ(st.PlayerName, "OLD");
  EXPECT_EQ(st.Grade, 2);
  EXPECT_EQ(st.GradeFileName, "GRADE2.DAT");
  // The sign-in lines stay.
  EXPECT_EQ(vg.vc.Row(7).substr(2, 6), "WHAT G");
}

TEST_F(SignInTest, CtrlCDuringTheNameGoesToTheWayOutWithoutGradeQuestion) {
  vg.vc.TypeText("AB");
  vg.vc.Type(keys::kCtrlC);
  Outcome out = vg.Run([&] { StartNewGame(vg.game); });
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kLeaveProgram);
  EXPECT_EQ(vg.vc.Row(7).substr(2, 4), "    ");
}

TEST(NewGame, StartsAt60AndScore0AfterTheSpeedMenu) {
  VirtualGame vg;
  vg.st().Score = 250.0f;
  vg.vc.Type("5");  // speed menu
  vg.vc.Type("1");  // triple: 180
  vg.vc.Type("3", 1000 * test::kMs);  // start game at beginning, once the menu is back
  Outcome out = vg.RunProgram();
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);  // waiting for the name
  EXPECT_EQ(vg.st().Wpm, 60);
  EXPECT_EQ(vg.st().Score, 0.0f);
  EXPECT_EQ(vg.st().FrameColour, 4);
  EXPECT_EQ(vg.vc.Row(5).substr(2, 24), "WHAT IS YOUR FIRST NAME?");
}

}  // namespace
}  // namespace rs
