// The keyboard routines: what each leaves in KeyCode, ExtendedKeyCode,
// KeyString and the two hot-key flags, which clicks it sounds and how many
// keys it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "shell/screen/Keyboard.h"

namespace rs {
namespace {

using test::kMs;
using test::VirtualGame;

enum class Routine { kWaitKey, kPollKeyOnce, kDrainKeys, kDiscardKeys, kWaitForSpace };

const char* NameOf(Routine r) {
  switch (r) {
    case Routine::kWaitKey: return "WaitKey";
    case Routine::kPollKeyOnce: return "PollKeyOnce";
    case Routine::kDrainKeys: return "DrainKeys";
    case Routine::kDiscardKeys: return "DiscardKeys";
    case Routine::kWaitForSpace: return "WaitForSpace";
  }
  return "?";
}

void Call(Routine r, Game& g) {
  switch (r) {
    case Routine::kWaitKey: WaitKey(g); break;
    case Routine::kPollKeyOnce: PollKeyOnce(g); break;
    case Routine::kDrainKeys: DrainKeys(g); break;
    case Routine::kDiscardKeys: DiscardKeys(g); break;
    case Routine::kWaitForSpace: WaitForSpace(g); break;
  }
}

// The break key stands in the key list as this marker.
const std::string kBreak = "<break>";

// The state every case starts from, so that "unchanged" and "reset" show.
constexpr Int16 kOldKeyCode = 77;
constexpr Int16 kOldExtended = 66;
const Text kOldKeyString = "zz";

struct KeyCase {
  const char* what;
  Routine routine;
  std::vector<std::string> keys;  // all waiting together before the call
  Int16 keyCode;
  Int16 extendedKeyCode;
  Text keyString;
  bool menuKey;
  bool quitKey;
  std::vector<int> clicks;  // frequencies, in order; each one tick long
  std::size_t keysLeft;
};

const std::vector<KeyCase>& Cases() {
  using namespace keys;
  static const std::vector<KeyCase> cases = {
      // WaitKey: one key, one 2000 Hz click.
      {"letter", Routine::kWaitKey, {"a"}, 97, 0, "a", false, false, {2000}, 0},
      {"up arrow", Routine::kWaitKey, {kUp}, 0, 72, kUp, false, false, {2000}, 0},
      {"down arrow", Routine::kWaitKey, {kDown}, 0, 80, kDown, false, false, {2000}, 0},
      {"left arrow", Routine::kWaitKey, {kLeft}, 0, 75, kLeft, false, false, {2000}, 0},
      {"right arrow", Routine::kWaitKey, {kRight}, 0, 77, kRight, false, false, {2000}, 0},
      {"Ctrl-A", Routine::kWaitKey, {kCtrlA}, 1, 0, kCtrlA, true, false, {2000}, 0},
      {"Ctrl-C", Routine::kWaitKey, {kCtrlC}, 3, 0, kCtrlC, false, true, {2000}, 0},
      {"break", Routine::kWaitKey, {kBreak}, 3, 0, kCtrlC, false, true, {2000}, 0},
      {"takes one of two", Routine::kWaitKey, {"x", "y"}, 120, 0, "x", false, false, {2000}, 1},
      // PollKeyOnce: never waits; only Enter and the hot keys keep KeyString.
      {"nothing waiting", Routine::kPollKeyOnce, {}, 0, 0, "", false, false, {}, 0},
      {"digit", Routine::kPollKeyOnce, {"2"}, 50, 0, "", false, false, {2000}, 0},
      {"Enter", Routine::kPollKeyOnce, {kEnter}, 13, 0, kEnter, false, false, {2000}, 0},
      {"space", Routine::kPollKeyOnce, {kSpace}, 32, 0, "", false, false, {2000}, 0},
      {"up arrow", Routine::kPollKeyOnce, {kUp}, 0, 72, "", false, false, {2000}, 0},
      {"Ctrl-A", Routine::kPollKeyOnce, {kCtrlA}, 1, 0, kCtrlA, true, false, {2000}, 0},
      {"Ctrl-C", Routine::kPollKeyOnce, {kCtrlC}, 3, 0, kCtrlC, false, true, {2000}, 0},
      {"break", Routine::kPollKeyOnce, {kBreak}, 3, 0, kCtrlC, false, true, {2000}, 0},
      {"takes one of two", Routine::kPollKeyOnce, {"a", "b"}, 97, 0, "", false, false, {2000}, 1},
      // DrainKeys: every waiting key, a 2500 Hz click each; the scan code
      // is left alone.
      {"a, Ctrl-A, b", Routine::kDrainKeys, {"a", kCtrlA, "b"}, 98, kOldExtended, "", true, false,
       {2500, 2500, 2500}, 0},
      {"nothing waiting", Routine::kDrainKeys, {}, 0, kOldExtended, "", false, false, {}, 0},
      {"both hot keys", Routine::kDrainKeys, {kCtrlC, "q", kCtrlA}, 1, kOldExtended, "", true, true,
       {2500, 2500, 2500}, 0},
      {"break", Routine::kDrainKeys, {kBreak}, 3, kOldExtended, "", false, true, {2500}, 0},
      {"arrow last", Routine::kDrainKeys, {"a", kUp}, 0, kOldExtended, "", false, false,
       {2500, 2500}, 0},
      // DiscardKeys: takes everything, changes nothing, silent.
      {"keys and hot keys", Routine::kDiscardKeys, {"a", kCtrlA, kCtrlC, kUp}, kOldKeyCode,
       kOldExtended, kOldKeyString, false, false, {}, 0},
      {"nothing waiting", Routine::kDiscardKeys, {}, kOldKeyCode, kOldExtended, kOldKeyString,
       false, false, {}, 0},
      // WaitForSpace: every key clicked, returns on space or a hot key.
      {"Enter, letter, space", Routine::kWaitForSpace, {kEnter, "x", kSpace, "y"}, 32, 0, kSpace,
       false, false, {2000, 2000, 2000}, 1},
      {"arrow, Ctrl-A", Routine::kWaitForSpace, {kUp, kCtrlA, kSpace}, 1, 0, kCtrlA, true, false,
       {2000, 2000}, 1},
      {"Enter, Ctrl-C", Routine::kWaitForSpace, {kEnter, kCtrlC, kSpace}, 3, 0, kCtrlC, false, true,
       {2000, 2000}, 1},
      {"break", Routine::kWaitForSpace, {"a", kBreak, kSpace}, 3, 0, kCtrlC, false, true,
       {2000, 2000}, 1},
  };
  return cases;
}

TEST(KeyboardRoutines, TableOfKeysFlagsAndClicks) {
  for (const KeyCase& c : Cases()) {
    SCOPED_TRACE(std::string(NameOf(c.routine)) + ": " + c.what);
    VirtualGame v;
    v.StartUpState();
    GameState& s = v.st();
    s.KeyCode = kOldKeyCode;
    s.ExtendedKeyCode = kOldExtended;
    s.KeyString = kOldKeyString;
    // All keys of the case are waiting before the routine is called.
    // (A break key arrives as soon as the key before it has been taken.)
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == kBreak) v.vc.Break();
      else if (i == 0) v.vc.Type(c.keys[i]);
      else v.vc.TypeAhead(c.keys[i]);
    }
    test::Outcome out = v.Run([&] { Call(c.routine, v.game); });
    ASSERT_EQ(out.kind, test::Outcome::kReturned);

    EXPECT_EQ(s.KeyCode, c.keyCode);
    EXPECT_EQ(s.ExtendedKeyCode, c.extendedKeyCode);
    EXPECT_EQ(s.KeyString, c.keyString);
    EXPECT_EQ(s.MenuKeyPressed, c.menuKey);
    EXPECT_EQ(s.QuitKeyPressed, c.quitKey);
    std::vector<int> clicks;
    for (const SoundRequest& r : v.vc.SoundLog()) {
      clicks.push_back(r.frequency);
      EXPECT_EQ(r.units, 32);  // one tick
      EXPECT_FALSE(r.foreground);
    }
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(v.vc.Now(), 0) << "nothing here waits once the keys are there";
    std::size_t left = 0;
    while (!v.game.con.PollKey().empty()) ++left;
    EXPECT_EQ(left, c.keysLeft) << "keys left unread";
  }
}

// The routines only ever set the flags: a flag set earlier survives them all.
TEST(KeyboardRoutines, FlagsAreNeverCleared) {
  for (Routine r : {Routine::kWaitKey, Routine::kPollKeyOnce, Routine::kDrainKeys,
                    Routine::kDiscardKeys}) {
    SCOPED_TRACE(NameOf(r));
    VirtualGame v;
    v.StartUpState();
    v.st().MenuKeyPressed = true;
    v.st().QuitKeyPressed = true;
    v.vc.Type("a");
    ASSERT_EQ(v.Run([&] { Call(r, v.game); }).kind, test::Outcome::kReturned);
    EXPECT_TRUE(v.st().MenuKeyPressed);
    EXPECT_TRUE(v.st().QuitKeyPressed);
  }
}

TEST(KeyboardRoutines, WaitKeyWaitsForTheKeyAndPollKeyOnceDoesNot) {
  VirtualGame v;
  v.StartUpState();
  v.vc.Type("k", 500 * kMs);
  PollKeyOnce(v.game);  // too early: nothing, no click, no wait
  EXPECT_EQ(v.st().KeyCode, 0);
  EXPECT_TRUE(v.vc.SoundLog().empty());
  EXPECT_EQ(v.vc.Now(), 0);
  WaitKey(v.game);
  EXPECT_EQ(v.vc.Now(), 500 * kMs);
  EXPECT_EQ(v.st().KeyString, "k");
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 2000), 1);
}

TEST(KeyboardRoutines, WaitForSpaceKeepsWaitingThroughOtherKeys) {
  VirtualGame v;
  v.StartUpState();
  v.vc.Type(keys::kEnter, 100 * kMs);
  v.vc.Type("b", 100 * kMs);
  v.vc.Type(keys::kDown, 100 * kMs);
  v.vc.Type(keys::kSpace, 100 * kMs);
  WaitForSpace(v.game);
  EXPECT_EQ(v.vc.Now(), 400 * kMs);
  EXPECT_EQ(v.st().KeyCode, 32);
  EXPECT_EQ(v.st().ExtendedKeyCode, 0);  // the arrow's scan code is gone
  EXPECT_EQ(test::CountTones(v.vc.SoundLog(), 2000), 4);
  EXPECT_FALSE(v.st().MenuKeyPressed);
  EXPECT_FALSE(v.st().QuitKeyPressed);
}

TEST(KeyboardRoutines, BreakKeyAlsoSilencesTheQueuedSounds) {
  VirtualGame v;
  v.StartUpState();
  for (int i = 0; i < 5; ++i) v.game.con.Tone(1000, 4.0f);
  v.vc.Break();
  WaitKey(v.game);
  EXPECT_EQ(v.vc.Stops(), 1);
  EXPECT_TRUE(v.st().QuitKeyPressed);
  EXPECT_EQ(v.vc.SoundLog().back().frequency, 2000);  // the click still sounds
}

}  // namespace
}  // namespace rs
