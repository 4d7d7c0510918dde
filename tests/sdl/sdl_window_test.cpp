// The window front end through SDL's offscreen video driver: SDL events
// become the game's key strings, the window's picture is the pixel
// renderer's at a whole-number scale, a minimised window stops the game's
// clock, and closing the window leads the game out through its way out.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../TestSupport.h"
#include "console/Console.h"
#include "console/GameClock.h"
#include "window/SdlWindow.h"
#include "console/SystemClock.h"
#include "shell/screen/Game.h"
#include "shell/MainMenu.h"

namespace rs {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    window = std::make_unique<SdlWindow>(clock, SdlWindowOptions{true, 1, true});
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {  // the window's own first events
    }
  }
  void TearDown() override { window.reset(); }

  std::deque<std::string> Keys() {
    std::deque<std::string> out;
    window->TakeKeys(out);
    return out;
  }

  SystemClock systemClock;
  GameClock clock{systemClock};
  std::unique_ptr<SdlWindow> window;
};

SDL_Event Key(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint32 type = SDL_KEYDOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A key as the desktop sends it: pressed, the text it types (if any), let go.
void Press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, const char* text) {
  SDL_Event down = Key(sym, scancode, mod);
  SDL_PushEvent(&down);
  if (text != nullptr) {
    SDL_Event typed = Text(text);
    SDL_PushEvent(&typed);
  }
  SDL_Event up = Key(sym, scancode, mod, SDL_KEYUP);
  SDL_PushEvent(&up);
}

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST_F(WindowTest, KeysBecomeKeyStrings) {
  struct Case {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    Uint16 mod;
    const char* text;  // what the desktop types with the key
    std::string expected;
  };
  const Case cases[] = {
      {"letter", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a", "a"},
      {"capital", SDLK_r, SDL_SCANCODE_R, KMOD_LSHIFT, "R", "R"},
      {"digit", SDLK_3, SDL_SCANCODE_3, KMOD_NONE, "3", "3"},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, " ", " "},
      {"e acute through code page 437", SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xC3\xA9", "\x82"},
      {"AltGr character", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@", "@"},
      {"a character beyond the PC's: nothing", SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xE2\x82\xAC", ""},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, "\r"},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, nullptr, "\r"},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, "\b"},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, nullptr, "\t"},
      {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, "\x1b"},
      {"up arrow", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, nullptr, Ext(72)},
      {"down arrow", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, nullptr, Ext(80)},
      {"left arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, nullptr, Ext(75)},
      {"right arrow", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, nullptr, Ext(77)},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, nullptr, Ext(71)},
      {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, nullptr, Ext(79)},
      {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, nullptr, Ext(73)},
      {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, nullptr, Ext(81)},
      {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, nullptr, Ext(82)},
      {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, nullptr, Ext(83)},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, nullptr, Ext(59)},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, nullptr, Ext(68)},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, nullptr, Ext(134)},
      {"Ctrl-A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, "a", "\x01"},
      {"Ctrl-C", SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL, "c", "\x03"},
      {"Ctrl-Z", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL, nullptr, "\x1a"},
      {"Ctrl and a digit: nothing", SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, "1", ""},
      {"Alt+3", SDLK_3, SDL_SCANCODE_3, KMOD_LALT, "3", Ext(122)},
      {"Alt+A", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, "a", Ext(30)},
      {"keypad 5 with Num Lock", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, "5", "5"},
      {"keypad 5 without Num Lock", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, nullptr, Ext(76)},
      {"keypad 8 without Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, nullptr, Ext(72)},
      {"keypad 0 with Num Lock", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, "0", "0"},
      {"Shift alone: nothing", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Press(c.sym, c.scancode, c.mod, c.text);
    std::deque<std::string> keys = Keys();
    if (c.expected.empty()) {
      EXPECT_TRUE(keys.empty()) << keys.size() << " keys";
    } else {
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0], c.expected);
    }
    EXPECT_FALSE(window->TakeBreak()) << "only Ctrl+Break is the break key";
  }
}

TEST_F(WindowTest, TypedAheadKeysKeepTheirOrder) {
  Press(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a");
  Press(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, nullptr);
  Press(SDLK_b, SDL_SCANCODE_B, KMOD_LCTRL, nullptr);
  // A held key repeats: the desktop sends the press again, with its text.
  SDL_Event repeat = Key(SDLK_x, SDL_SCANCODE_X);
  repeat.key.repeat = 1;
  for (int i = 0; i < 3; ++i) {
    SDL_PushEvent(&repeat);
    SDL_Event typed = Text("x");
    SDL_PushEvent(&typed);
  }
  // Text typed in one go (an input method) gives one key per character.
  SDL_Event composed = Text("\xC3\xBC" "c");
  SDL_PushEvent(&composed);
  EXPECT_EQ(Keys(), (std::deque<std::string>{"a", Ext(80), "\x02", "x", "x", "x", "\x81", "c"}));
}

TEST_F(WindowTest, CtrlBreakIsCodeThreeAndTheBreakKey) {
  Press(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, nullptr);
  EXPECT_EQ(Keys(), (std::deque<std::string>{"\x03"}));
  EXPECT_TRUE(window->TakeBreak());
  EXPECT_FALSE(window->TakeBreak());
  Press(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, nullptr);
  EXPECT_TRUE(Keys().empty()) << "Pause alone is no key of the game";
}

TEST_F(WindowTest, ClosingTheWindowTypesCtrlC) {
  SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_PushEvent(&close);
  EXPECT_EQ(Keys(), (std::deque<std::string>{"\x03"}));
  EXPECT_FALSE(window->TakeBreak()) << "a close is Ctrl-C, not the break key";
  // The session asking the program to end counts the same.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(Keys(), (std::deque<std::string>{"\x03"}));
  EXPECT_EQ(window->Closes(), 2);
}

TEST_F(WindowTest, F11AndAltEnterSwitchFullScreenAndAreNoKeys) {
  EXPECT_FALSE(window->FullScreen());
  Press(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, nullptr);
  EXPECT_TRUE(Keys().empty());
  EXPECT_TRUE(window->FullScreen());
  // Held down, it does not flicker on and off.
  SDL_Event held = Key(SDLK_F11, SDL_SCANCODE_F11);
  held.key.repeat = 1;
  SDL_PushEvent(&held);
  EXPECT_TRUE(Keys().empty());
  EXPECT_TRUE(window->FullScreen());
  Press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, nullptr);
  EXPECT_TRUE(Keys().empty());
  EXPECT_FALSE(window->FullScreen());
  Press(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, nullptr);
  EXPECT_TRUE(Keys().empty());
  EXPECT_TRUE(window->FullScreen());
  // F11 with Shift is a key like the others.
  Press(SDLK_F11, SDL_SCANCODE_F11, KMOD_LSHIFT, nullptr);
  EXPECT_EQ(Keys(), (std::deque<std::string>{Ext(135)}));
}

TEST_F(WindowTest, MinimisedTheGameClockStandsStillAndKeysAreDropped) {
  SDL_Event minimised = WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  SDL_PushEvent(&minimised);
  Press(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a");
  EXPECT_TRUE(Keys().empty());
  EXPECT_TRUE(clock.Stopped());
  const Time stoodAt = clock.Now();
  systemClock.WaitUntil(systemClock.Now() + 30 * test::kMs);
  EXPECT_EQ(clock.Now(), stoodAt);

  // A wait for a key while hidden ends when the window comes back.
  SDL_Event restored = WindowEvent(SDL_WINDOWEVENT_RESTORED);
  SDL_PushEvent(&restored);
  window->WaitForEvents(kForever);
  EXPECT_FALSE(clock.Stopped());
  Press(SDLK_b, SDL_SCANCODE_B, KMOD_NONE, "b");
  EXPECT_EQ(Keys(), (std::deque<std::string>{"b"}));

  // Hidden and shown (unmapped by the desktop) count the same.
  SDL_Event hidden = WindowEvent(SDL_WINDOWEVENT_HIDDEN);
  SDL_PushEvent(&hidden);
  Keys();
  EXPECT_TRUE(clock.Stopped());
  // Closing a hidden window brings it back for the way out.
  SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_PushEvent(&close);
  EXPECT_EQ(Keys(), (std::deque<std::string>{"\x03"}));
  EXPECT_FALSE(clock.Stopped());
}

TEST_F(WindowTest, WaitForKeyEndsAtItsDeadlineOrWithAKey) {
  const Time start = clock.Now();
  EXPECT_FALSE(window->WaitForKey(start + 20 * test::kMs));
  EXPECT_GE(clock.Now(), start + 20 * test::kMs);
  Press(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a");
  EXPECT_TRUE(window->WaitForKey(clock.Now() + 5000 * test::kMs));
  EXPECT_EQ(Keys(), (std::deque<std::string>{"a"}));
}

// The main menu as the virtual console leaves it.
TextScreen MainMenuScreen() {
  test::VirtualGame v;
  v.StartUpState();
  v.Run([&] { MainMenu(v.game); });
  return v.vc.Screen();
}

TEST_F(WindowTest, TheWindowShowsThePixelRenderersPicture) {
  const TextScreen menu = MainMenuScreen();
  ASSERT_EQ(menu.RowText(10, 10, 34), "1----EXPLAIN THE KEYBOARD");
  window->Present(menu);
  int w = 0, h = 0;
  std::vector<Pixel> shown = window->ReadBack(w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 400);
  PixelScreen expected;
  expected.Update(menu, window->CursorOn());
  ASSERT_EQ(shown.size(), expected.Picture().size());
  for (std::size_t i = 0; i < shown.size(); ++i)
    ASSERT_EQ(shown[i], expected.Picture()[i]) << "pixel " << i % 640 << "," << i / 640;
}

TEST_F(WindowTest, ALargerWindowShowsThePictureAtAWholeScaleCentredOnBlack) {
  const TextScreen menu = MainMenuScreen();
  window->Present(menu);
  // 1500x900: twice the picture (1280x800) fits, with 110 and 50 pixels of
  // black on either side.
  SDL_SetWindowSize(window->NativeWindow(), 1500, 900);
  Keys();
  EXPECT_EQ(window->Scale(), 2);
  int w = 0, h = 0;
  std::vector<Pixel> shown = window->ReadBack(w, h);
  ASSERT_EQ(w, 1500);
  ASSERT_EQ(h, 900);
  const Pixel black = MakePixel(0, 0, 0);
  PixelScreen expected;
  expected.Update(menu, window->CursorOn());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int px = x - 110, py = y - 50;
      const bool inside = px >= 0 && px < 1280 && py >= 0 && py < 800;
      const Pixel want = inside ? expected.At(px / 2, py / 2) : black;
      ASSERT_EQ(shown[static_cast<std::size_t>(y) * w + x], want) << x << "," << y;
    }

  // A change of one cell afterwards shows the same at the same place.
  TextScreen changed = menu;
  changed.SetColour(12, 4);
  changed.MoveCursor(1, 1);
  changed.PutText("X");
  window->Present(changed);
  expected.Update(changed, window->CursorOn());
  shown = window->ReadBack(w, h);
  for (int y = 50; y < 50 + 32; ++y)
    for (int x = 110; x < 110 + 32; ++x)
      ASSERT_EQ(shown[static_cast<std::size_t>(y) * w + x], expected.At((x - 110) / 2, (y - 50) / 2)) << x << "," << y;
}

// A window larger than a whole scale: the picture fills it (1366x768: 1.92
// times, 1229x768, centred), drawn at scale 2 and reduced. Inside each
// solid block of the picture the window shows its exact colour; blended
// pixels are only at the blocks' edges, one at most across each.
TEST_F(WindowTest, ALargeWindowIsFilledAtAScaleBetweenWholeNumbers) {
  window.reset();
  window = std::make_unique<SdlWindow>(clock, SdlWindowOptions{true, 1, false});
  const TextScreen menu = MainMenuScreen();
  window->Present(menu);
  SDL_SetWindowSize(window->NativeWindow(), 1366, 768);
  Keys();
  EXPECT_EQ(window->Scale(), 2);
  EXPECT_FLOAT_EQ(window->PictureScale(), 1.92f);
  int w = 0, h = 0;
  std::vector<Pixel> shown = window->ReadBack(w, h);
  ASSERT_EQ(w, 1366);
  ASSERT_EQ(h, 768);
  PixelScreen expected;
  expected.Update(menu, window->CursorOn());
  const Pixel black = MakePixel(0, 0, 0);
  const int left = (1366 - 1229) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < left; ++x) ASSERT_EQ(shown[static_cast<std::size_t>(y) * w + x], black) << x << "," << y;
    for (int x = left + 1229; x < w; ++x) ASSERT_EQ(shown[static_cast<std::size_t>(y) * w + x], black) << x << "," << y;
  }
  // Every window pixel whose source lies well inside a block of one colour
  // (its 3x3 neighbours in the picture the same) has that colour exactly.
  int checked = 0, blended = 0;
  for (int y = 0; y < h; ++y)
    for (int x = left; x < left + 1229; ++x) {
      const float sx = (static_cast<float>(x - left) + 0.5f) * 640.0f / 1229.0f;
      const float sy = (static_cast<float>(y) + 0.5f) * 400.0f / 768.0f;
      const int px = static_cast<int>(sx), py = static_cast<int>(sy);
      const Pixel want = expected.At(px, py);
      const Pixel got = shown[static_cast<std::size_t>(y) * w + x];
      bool solid = px > 0 && py > 0 && px < 639 && py < 399;
      for (int dy = -1; dy <= 1 && solid; ++dy)
        for (int dx = -1; dx <= 1 && solid; ++dx) solid = expected.At(px + dx, py + dy) == want;
      if (solid) {
        ++checked;
        ASSERT_EQ(got, want) << x << "," << y;
      }
      bool palette = false;
      for (Pixel p : kTextPalette) palette = palette || got == p;
      if (!palette) ++blended;
    }
  EXPECT_GT(checked, 1229 * 768 / 2);
  // Sharp: few pixels are blends, fewer than one in ten.
  EXPECT_LT(blended, 1229 * 768 / 10) << blended;
}

TEST_F(WindowTest, TheCursorBlinksWhileTheGameWaits) {
  TextScreen s;
  s.SetTextMode();
  s.SetWidth(40);
  s.MoveCursor(5, 39);
  s.SetCursorVisible(true);
  window->Present(s);
  const Time shown = clock.Base().Now();
  EXPECT_TRUE(window->CursorOn());
  const Pixel grey = kTextPalette[7];
  int w = 0, h = 0;
  EXPECT_EQ(window->ReadBack(w, h)[static_cast<std::size_t>(4 * 16 + 15) * 640 + 38 * 16], grey);
  // As the game waits: again and again until the deadline, since a wait may
  // end early. Each look comes halfway between two changes.
  const auto waitUntil = [&](Time deadline) {
    while (clock.Base().Now() < deadline) window->WaitForEvents(deadline);
  };
  waitUntil(shown + SdlWindow::kBlinkHalf * 3 / 2);
  EXPECT_FALSE(window->CursorOn());
  EXPECT_EQ(window->ReadBack(w, h)[static_cast<std::size_t>(4 * 16 + 15) * 640 + 38 * 16], kTextPalette[0]);
  waitUntil(shown + SdlWindow::kBlinkHalf * 5 / 2);
  EXPECT_TRUE(window->CursorOn());
}

// The way out on the window: a close at the main menu leaves with a good
// score entered in the table; a second close while the announcement waits
// for the space bar ends the program.
TEST_F(WindowTest, CloseLeavesThroughTheWayOutAndASecondCloseEndsIt) {
  test::TempFolder folder;
  folder.CopyShippedData();
  SilentPlayer player;
  Console console(*window, *window, clock, player);
  clock.SetEventWaiter(window.get());
  Game game(console, folder.str());
  game.st.PlayerName = "WINONA";
  game.st.Grade = 2;
  game.st.Score = 5000.0f;
  bool promptShown = false;
  console.SetWriteWatcher([&](int, int, std::string_view text) {
    if (text.find("PRESS SPACE BAR") == std::string_view::npos) return;
    promptShown = true;
    SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_PushEvent(&close);
  });
  SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_PushEvent(&close);
  EXPECT_EQ(RunProgram(game), 0);
  console.Shutdown();
  clock.SetEventWaiter(nullptr);
  EXPECT_TRUE(promptShown);
  EXPECT_EQ(window->Closes(), 2);
  std::string table = folder.Read("HIGH.DAT");
  EXPECT_NE(table.find("WINONA"), std::string::npos);
}

}  // namespace
}  // namespace rs
