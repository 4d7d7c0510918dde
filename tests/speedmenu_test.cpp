// The speed menu: its screen, the new speed for each choice within 10 to
// 1000, refused keys with their message, and the two hot keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "shell/MainMenu.h"
#include "shell/SpeedMenu.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

const char* const kMessage = "CHOOSE A NUMBER BETWEEN 1 AND 5...";

// A speed menu opened the way the main menu opens it.
struct SpeedGame : VirtualGame {
  explicit SpeedGame(Int16 wpm) {
    StartUpState();
    st().Wpm = wpm;
    st().FrameColour = 5;
  }
  Outcome Open() {
    return Run([&] { SpeedMenu(game); });
  }
};

TEST(SpeedMenu, Screen) {
  SpeedGame v(60);
  ASSERT_EQ(v.Open().kind, Outcome::kScriptEnded);
  const TextScreen& s = v.vc.Screen();
  test::ExpectScreenLines(s, {
                                 {3, 12, " CURRENT WPM: 60 "},
                                 {5, 6, "CHOOSE YOUR NEW SPEED... "},
                                 {7, 10, "(USE THE TOP ROW OF KEYS...)"},
                                 {10, 10, "1....TRIPLE WPM"},
                                 {12, 10, "2....DOUBLE WPM"},
                                 {14, 10, "3....NO CHANGE"},
                                 {16, 10, "4....HALVE WPM"},
                                 {18, 10, "5....QUARTER WPM"},
                                 {22, 5, "-SPEED SELF-ADJUSTS DURING GAME-"},
                             });
  EXPECT_EQ(s.RowText(20, 3, 38), std::string(36, ' '));  // no message yet
  EXPECT_EQ(s.At(1, 2), (Cell{201, 7, 5}));  // the main menu's magenta frame
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 31);
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 975), 1);
}

TEST(SpeedMenu, NewSpeedForEachChoice) {
  struct SpeedCase {
    Int16 wpm;
    const char* key;
    Int16 result;
  };
  const SpeedCase cases[] = {
      {60, "1", 180},   {60, "2", 120},  {60, "3", 60},   {60, "4", 30},   {60, "5", 15},
      {25, "4", 13},    // 12.5 rounds up
      {21, "4", 11},    // 10.5 rounds up
      {42, "5", 11},    // 10.5 rounds up
      {41, "5", 10},    // 10.25 rounds down
      {30, "5", 10},    // 7.5 gives 8, raised to the lower limit
      {10, "5", 10},    {10, "4", 10},   {11, "4", 10},   // 5.5 gives 6, raised
      {500, "1", 1000}, // 1500 cut to the upper limit
      {334, "1", 1000}, {333, "1", 999}, {1000, "2", 1000}, {1000, "3", 1000},
      {999, "4", 500},  // 499.5 rounds up
      {998, "5", 250},  {1000, "5", 250},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.wpm) + " choice " + c.key);
    SpeedGame v(c.wpm);
    v.vc.Type(c.key);
    ASSERT_EQ(v.Open().kind, Outcome::kReturned);
    EXPECT_EQ(v.st().Wpm, c.result);
    EXPECT_TRUE(v.vc.SoundLog().size() == 47u) << "frame tones only: no click, no error tone";
    EXPECT_FALSE(v.st().MenuKeyPressed);
    EXPECT_FALSE(v.st().QuitKeyPressed);
  }
}

TEST(SpeedMenu, RefusedKeysShowTheMessageWithTheErrorTone) {
  using namespace keys;
  const std::string refused[] = {"6", "0", "9", "a", " ", kEnter, kUp, kF1, kEscape};
  for (const std::string& key : refused) {
    SCOPED_TRACE("key code " + std::to_string(static_cast<unsigned char>(key[0])));
    SpeedGame v(60);
    v.vc.Type(key);
    ASSERT_EQ(v.Open().kind, Outcome::kScriptEnded);  // still waiting
    const TextScreen& s = v.vc.Screen();
    EXPECT_EQ(s.RowText(20, 5, 38), kMessage);
    EXPECT_EQ(s.At(20, 5), (Cell{'C', 7, 0}));
    const auto& log = v.vc.SoundLog();
    ASSERT_EQ(log.size(), 48u);
    EXPECT_EQ(log.back().frequency, 250);
    EXPECT_EQ(log.back().units, 64);
    EXPECT_EQ(v.st().Wpm, 60);
    EXPECT_EQ(s.CursorRow(), 5);  // back at the prompt
    EXPECT_EQ(s.CursorColumn(), 31);
    EXPECT_TRUE(s.CursorVisible());
  }
}

TEST(SpeedMenu, ValidKeyAfterRefusedOnesWorksAndTheMessageStays) {
  SpeedGame v(60);
  v.vc.Type("7");
  v.vc.Type("x");
  v.vc.Type("2");
  ASSERT_EQ(v.Open().kind, Outcome::kReturned);
  EXPECT_EQ(v.st().Wpm, 120);
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 250), 2);
  EXPECT_EQ(v.vc.Screen().RowText(20, 5, 38), kMessage);
  EXPECT_EQ(v.vc.Screen().RowText(3, 12, 28), " CURRENT WPM: 60 ");  // not redrawn
}

TEST(SpeedMenu, CtrlAReturnsWithTheSpeedUnchanged) {
  SpeedGame v(42);
  v.vc.Type("8");
  v.vc.Type(keys::kCtrlA);
  v.vc.TypeAhead("1");
  ASSERT_EQ(v.Open().kind, Outcome::kReturned);
  EXPECT_EQ(v.st().Wpm, 42);
  EXPECT_FALSE(v.st().MenuKeyPressed);  // read directly: no flag
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 2000), 0);
  EXPECT_TRUE(v.game.con.KeyWaiting());  // the key after it is left alone
}

// Ctrl-C and the break key leave the program from the speed menu, as a
// transfer of control from the program's loop, not as a call inside it.
TEST(SpeedMenu, CtrlCAndBreakLeadToTheWayOut) {
  for (bool useBreak : {false, true}) {
    SCOPED_TRACE(useBreak ? "break" : "Ctrl-C");
    VirtualGame v;
    v.StartUpState();
    v.vc.Type("5");
    if (useBreak) v.vc.Break();
    else v.vc.Type(keys::kCtrlC);
    Outcome out = v.RunFrom(Entry::kMainMenu);
    ASSERT_EQ(out.kind, Outcome::kProgramEnd);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kLeaveProgram}));
    EXPECT_EQ(v.st().Wpm, 60);
    EXPECT_EQ(v.vc.Screen().Width(), 80);
    EXPECT_EQ(v.vc.Screen().RowText(5, 1, 80), std::string(80, ' '));
  }
}

TEST(SpeedMenu, FromTheMainMenuAndBack) {
  VirtualGame v;
  v.StartUpState();
  // Each key a little after the one before, once the screen is up.
  for (const char* key : {"5", "1", "5", "4"}) v.vc.Type(key, 300 * test::kMs);
  Outcome out = v.RunFrom(Entry::kMainMenu);
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(v.entries, (std::vector<Entry>{Entry::kMainMenu, Entry::kMainMenu, Entry::kMainMenu}));
  EXPECT_EQ(v.st().Wpm, 90);  // 60 tripled, then halved
  EXPECT_EQ(v.vc.Screen().RowText(5, 3, 37), "CHOOSE ACTION BY PRESSING A NUMBER,");
}

}  // namespace
}  // namespace rs
