// The main menu as the hub: its screen, refused keys, the hot keys, keys
// typed ahead, the choices that hand control on, and the way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "shell/MainMenu.h"
#include "shell/screen/Keyboard.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

struct MenuGame : VirtualGame {
  MenuGame() { StartUpState(); }
  // The menu on its own: returns how it handed control on.
  Outcome Menu() {
    return Run([&] { MainMenu(game); });
  }
};

std::vector<Cell> AllCells(const TextScreen& s) {
  std::vector<Cell> cells;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= s.Width(); ++c) cells.push_back(s.At(r, c));
  return cells;
}

void ExpectCursorAtPrompt(const TextScreen& s) {
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 39);
  EXPECT_TRUE(s.CursorVisible());
}

// The way out: an 80-column screen, blank in grey on black.
void ExpectClearedIn80Columns(const TextScreen& s) {
  EXPECT_EQ(s.Width(), 80);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.At(r, c), (Cell{' ', 7, 0})) << r << "," << c;
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(MainMenu, Screen) {
  MenuGame v;
  ASSERT_EQ(v.Menu().kind, Outcome::kScriptEnded);
  const TextScreen& s = v.vc.Screen();
  test::ExpectScreenLines(s, {
                                 {5, 3, "CHOOSE ACTION BY PRESSING A NUMBER, "},
                                 {7, 7, "(USE KEYS AT TOP OF KEYBOARD...)"},
                                 {10, 10, "1----EXPLAIN THE KEYBOARD"},
                                 {12, 10, "2----GENERAL INSTRUCTIONS"},
                                 {14, 10, "3----START GAME AT BEGINNING"},
                                 {16, 10, "4----CONTINUE CURRENT GAME"},
                                 {18, 10, "5----CHANGE CURRENT W.P.M."},
                                 {20, 10, "6----END THE GAME"},
                             });
  EXPECT_EQ(s.At(1, 2), (Cell{201, 7, 5}));  // magenta frame
  EXPECT_EQ(v.st().FrameColour, 5);
  ExpectCursorAtPrompt(s);
  EXPECT_EQ(v.vc.SoundLog().size(), 47u);  // the frame's sweep and nothing else
}

TEST(MainMenu, EachEntryClearsTheHotKeysAndChoiceAndClosesTheFile) {
  MenuGame v;
  v.folder.Write("OPEN.DAT", "\"X\"\r\n\x1a");
  v.game.files.OpenInput("OPEN.DAT");
  v.st().MenuKeyPressed = true;
  v.st().QuitKeyPressed = true;
  v.st().MenuChoice = 2;
  ASSERT_EQ(v.Menu().kind, Outcome::kScriptEnded);
  EXPECT_FALSE(v.st().MenuKeyPressed);
  EXPECT_FALSE(v.st().QuitKeyPressed);
  EXPECT_EQ(v.st().MenuChoice, 0);
  EXPECT_FALSE(v.game.files.IsOpen());
}

// A refused key gives the error tone and nothing else: the screen, the
// cursor and the rest of the sound log are exactly as before it.
TEST(MainMenu, RefusedKeysGiveOnlyTheErrorTone) {
  using namespace keys;
  MenuGame before;
  ASSERT_EQ(before.Menu().kind, Outcome::kScriptEnded);
  const std::vector<Cell> screen = AllCells(before.vc.Screen());
  const std::size_t sounds = before.vc.SoundLog().size();

  const std::string refused[] = {"7", "0", "9", "a", "Z", " ", kEnter, kBackspace, kEscape,
                                 kUp, kDown, kF1,
                                 kHome,  // the keypad's 7 without Num Lock
                                 Extended(79), Extended(81)};  // keypad 1 and 3
  for (const std::string& key : refused) {
    SCOPED_TRACE("key " + std::to_string(static_cast<unsigned char>(key[0])) + "/" +
                 std::to_string(key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0));
    MenuGame v;
    v.vc.Type(key);
    ASSERT_EQ(v.Menu().kind, Outcome::kScriptEnded);  // still waiting
    EXPECT_EQ(v.vc.KeysLeft(), 0u);
    EXPECT_TRUE(AllCells(v.vc.Screen()) == screen) << "the screen changed";
    ExpectCursorAtPrompt(v.vc.Screen());
    const auto& log = v.vc.SoundLog();
    ASSERT_EQ(log.size(), sounds + 1);
    EXPECT_EQ(log.back().frequency, 250);
    EXPECT_EQ(log.back().units, 64);
    EXPECT_EQ(v.st().MenuChoice, 0);
  }
}

TEST(MainMenu, AcceptedAfterRefusedKeysWithoutAClick) {
  MenuGame v;
  v.vc.Type("8");
  v.vc.Type(keys::kRight);
  v.vc.Type("3");
  Outcome out = v.Menu();
  ASSERT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kStartNewGame);
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 250), 2);
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 2000), 0);  // the menu never clicks
  EXPECT_EQ(v.st().MenuChoice, 1);
}

// Choices 3 and 4 (with no game begun) both go to a new game; choice 4
// with a game begun resumes the round; 6 and the two quit keys leave.
TEST(MainMenu, WhereEachKeyHandsControl) {
  struct Case {
    const char* what;
    std::string key;
    bool gameInProgress;
    Entry to;
    Int16 menuChoice;
  };
  const Case cases[] = {
      {"3", "3", false, Entry::kStartNewGame, 1},
      {"3 during a game", "3", true, Entry::kStartNewGame, 1},
      {"4 before any game", "4", false, Entry::kStartNewGame, 2},
      {"4 during a game", "4", true, Entry::kPlayRound, 2},
      {"6", "6", false, Entry::kLeaveProgram, 0},
      {"Ctrl-C", keys::kCtrlC, false, Entry::kLeaveProgram, 0},
      {"break", "<break>", true, Entry::kLeaveProgram, 0},
      {"Ctrl-A", keys::kCtrlA, true, Entry::kMainMenu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuGame v;
    v.st().GameInProgress = c.gameInProgress;
    if (c.key == "<break>") v.vc.Break();
    else v.vc.Type(c.key);
    Outcome out = v.Menu();
    ASSERT_EQ(out.kind, Outcome::kTransfer);
    EXPECT_EQ(out.to, c.to);
    EXPECT_EQ(v.st().MenuChoice, c.menuChoice);
    EXPECT_FALSE(v.st().MenuKeyPressed);  // the menu's own keys set no flag
    EXPECT_FALSE(v.st().QuitKeyPressed);
    EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 250), 0);
  }
}

TEST(MainMenu, ChoiceFourBeforeAnyGameEntersTheNewGame) {
  MenuGame v;
  v.vc.Type("4");
  v.RunFrom(Entry::kMainMenu);  // how the new game goes on is not this menu's business
  ASSERT_GE(v.entries.size(), 2u);
  EXPECT_EQ(v.entries[0], Entry::kMainMenu);
  EXPECT_EQ(v.entries[1], Entry::kStartNewGame);
}

TEST(MainMenu, ChoiceFourDuringAGameDrawsTheRoundScreen) {
  MenuGame v;
  v.st().GameInProgress = true;
  v.st().Score = 250.0f;
  v.st().Wpm = 75;
  v.st().SentenceNumber = 7;
  v.vc.Type("4");
  v.vc.TypeAhead("x");
  Outcome out = v.Menu();
  ASSERT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kPlayRound);
  const TextScreen& s = v.vc.Screen();
  EXPECT_EQ(v.st().FrameColour, 4);
  EXPECT_EQ(s.At(1, 2), (Cell{201, 7, 4}));  // red frame
  EXPECT_EQ(s.RowText(5, 3, 38), std::string(36, ' '));  // the menu is gone
  for (int r : {8, 11, 14, 17, 20}) EXPECT_EQ(s.At(r, 2), (Cell{196, 0, 4})) << r;
  EXPECT_EQ(s.At(12, 39), (Cell{179, 0, 4}));
  EXPECT_EQ(s.RowText(23, 16, 37), "SCORE: 250    WPM: 75 ");
  EXPECT_EQ(s.Foreground(), 7);
  EXPECT_EQ(s.Background(), 0);
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 975), 2);  // menu frame, round frame
  EXPECT_EQ(v.st().SentenceNumber, 7);
  EXPECT_EQ(v.st().Score, 250.0f);
  EXPECT_TRUE(v.game.con.KeyWaiting());  // keys are not thrown away here
}

TEST(MainMenu, CtrlARedrawsTheWholeMenuWithItsTones) {
  MenuGame once;
  ASSERT_EQ(once.Menu().kind, Outcome::kScriptEnded);

  MenuGame v;
  v.vc.Type("9");
  v.vc.Type(keys::kCtrlA);
  Outcome out = v.RunFrom(Entry::kMainMenu);
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kMainMenu}));
  // Frame sweep, error tone, frame sweep again.
  const auto& log = v.vc.SoundLog();
  ASSERT_EQ(log.size(), 47u + 1u + 47u);
  EXPECT_EQ(log[47].frequency, 250);
  for (std::size_t i = 0; i < 47; ++i) {
    EXPECT_EQ(log[48 + i].frequency, log[i].frequency) << i;
    EXPECT_EQ(log[48 + i].units, log[i].units) << i;
  }
  EXPECT_TRUE(AllCells(v.vc.Screen()) == AllCells(once.vc.Screen()));
  ExpectCursorAtPrompt(v.vc.Screen());
}

TEST(MainMenu, CtrlCAndBreakLeadToTheWayOut) {
  for (bool useBreak : {false, true}) {
    SCOPED_TRACE(useBreak ? "break" : "Ctrl-C");
    MenuGame v;
    v.vc.Type("0");
    if (useBreak) v.vc.Break();
    else v.vc.Type(keys::kCtrlC);
    Outcome out = v.RunFrom(Entry::kMainMenu);
    ASSERT_EQ(out.kind, Outcome::kProgramEnd);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kLeaveProgram}));
    ExpectClearedIn80Columns(v.vc.Screen());
  }
}

// The way out hands the player's name, score and grade to the ranking as
// they are, also when no game was played.
TEST(MainMenu, ChoiceSixHandsTheCandidateOverAndEnds) {
  struct Case {
    const char* name;
    Int16 grade;
  };
  const Case cases[] = {{"", 0}, {"ANNA", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualGame v;
    v.st().PlayerName = c.name;
    v.st().Grade = c.grade;
    v.st().CandidateName = "OLD";
    v.st().CandidateScore = 99.0f;
    v.st().CandidateGrade = 5.0f;
    v.vc.Type("6");
    Outcome out = v.RunProgram();
    ASSERT_EQ(out.kind, Outcome::kProgramEnd);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kLeaveProgram}));
    EXPECT_EQ(v.st().CandidateName, c.name);
    EXPECT_EQ(v.st().CandidateScore, 0.0f);
    EXPECT_EQ(v.st().CandidateGrade, static_cast<float>(c.grade));
    ExpectClearedIn80Columns(v.vc.Screen());
    EXPECT_FALSE(v.game.files.IsOpen());
  }
}

TEST(MainMenu, StartUpSetsOnlyTheBlankLineAndTheSpeed) {
  VirtualGame v;
  v.vc.Type("6");
  ASSERT_EQ(v.RunProgram().kind, Outcome::kProgramEnd);
  EXPECT_EQ(v.st().BlankLine, std::string(36, ' '));
  EXPECT_EQ(v.st().Wpm, 60);
  EXPECT_EQ(v.st().Score, 0.0f);
  EXPECT_FALSE(v.st().GameInProgress);
  // Background sound: the frame's sweep is queued without waiting.
  ASSERT_FALSE(v.vc.SoundLog().empty());
  EXPECT_FALSE(v.vc.SoundLog().front().foreground);
  EXPECT_EQ(v.vc.Now(), 0);
}

// Keys typed before the menu is drawn are read by it: at start-up, and
// after a hot key.
TEST(MainMenu, KeysTypedAheadAreReadByTheMenu) {
  {
    SCOPED_TRACE("at start-up");
    VirtualGame v;
    v.vc.TypeAt(0, "5");
    v.vc.TypeAhead("2");  // for the speed menu
    Outcome out = v.RunProgram();
    EXPECT_EQ(out.kind, Outcome::kScriptEnded);
    EXPECT_EQ(v.st().Wpm, 120);
    EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kMainMenu}));
  }
  {
    SCOPED_TRACE("after Ctrl-A");
    MenuGame v;
    v.vc.Type(keys::kCtrlA);
    v.vc.TypeAhead("6");
    Outcome out = v.RunFrom(Entry::kMainMenu);
    ASSERT_EQ(out.kind, Outcome::kProgramEnd);
    EXPECT_EQ(v.entries,
              (std::vector<Entry>{Entry::kMainMenu, Entry::kMainMenu, Entry::kLeaveProgram}));
  }
}

// After the speed menu comes back (by a choice or by Ctrl-A) the keys
// typed meanwhile are thrown away before the menu is drawn again.
TEST(MainMenu, KeysAreThrownAwayAfterTheSpeedMenuComesBack) {
  struct Case {
    const char* what;
    std::string speedKey;
    Int16 wpm;
  };
  const Case cases[] = {{"choice", "4", 30}, {"Ctrl-A", keys::kCtrlA, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuGame v;
    v.vc.Type("5");
    v.vc.Type(c.speedKey);
    v.vc.TypeAhead("4");  // would start a new game
    v.vc.TypeAhead("6");  // would leave
    Outcome out = v.RunFrom(Entry::kMainMenu);
    EXPECT_EQ(out.kind, Outcome::kScriptEnded);
    EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kMainMenu}));
    EXPECT_EQ(v.st().Wpm, c.wpm);
    EXPECT_EQ(v.vc.KeysLeft(), 0u);
    EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 2000), 0);  // thrown away silently
    EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 2500), 0);
    ExpectCursorAtPrompt(v.vc.Screen());
  }
}

// The menu can be entered any number of times: each entry replaces the
// last one instead of running inside it.
TEST(MainMenu, EnteredManyTimesInOneRun) {
  MenuGame v;
  // Each key a little after the one before, so that none is thrown away.
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) {
      v.vc.Type("5", 10 * test::kMs);
      v.vc.Type("3", 10 * test::kMs);
    } else {
      v.vc.Type(keys::kCtrlA, 10 * test::kMs);
    }
  }
  v.vc.Type("6", 10 * test::kMs);
  Outcome out = v.RunFrom(Entry::kMainMenu);
  ASSERT_EQ(out.kind, Outcome::kProgramEnd);
  EXPECT_EQ(v.entries.size(), 302u);
  EXPECT_EQ(v.entries.back(), Entry::kLeaveProgram);
}

TEST(KeyNumber, KeysReadAsNumbers) {
  struct Case {
    std::string key;
    int number;
  };
  const Case cases[] = {{"1", 1}, {"6", 6},         {"0", 0},        {"9", 9},
                        {"a", 0}, {" ", 0},         {"\r", 0},       {keys::kUp, 0},
                        {"-", 0}, {".", 0},         {keys::kHome, 0}, {"\x1b", 0}};
  for (const Case& c : cases) EXPECT_EQ(KeyNumber(c.key), c.number) << int(c.key[0]);
}

}  // namespace
}  // namespace rs
