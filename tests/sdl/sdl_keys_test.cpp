// The window's keyboard table on its own, without a window: SDL key
// presses with Shift, Ctrl and Alt held become the keys of a PC keyboard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "console/Keys.h"
#include "window/SdlWindow.h"

namespace rs {
namespace {

// Builds the key event by hand, so a case can give a keycode and a scancode that disagree, as
// other keyboard layouts do. Both tests make their input here and pass it straight to SdlKey, so
// no window or event queue is needed.
SDL_Keysym Press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  // The empty braces zero the whole struct, so the field not set below never holds stray bytes.
  SDL_Keysym k{};
  k.sym = sym;
  k.scancode = scancode;
  k.mod = mod;
  return k;
}

// Gives the two-byte form of a key without a character: a zero byte, then the code, so Ext(72) is
// 00 48 in hex. The count-and-char constructor is needed because a "\0" literal would convert to
// an empty string. Codes above 127, such as 141, still fit in the one byte, though they are
// negative where char is signed.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(SdlKeys, KeyPressesBecomePcKeys) {
  struct Case {
    // Printed when a check fails, as the loop's position alone would not tell which row it was.
    const char* what;
    SDL_Keycode sym;
    // Kept apart from sym because Alt goes by place: SDLK_a on the Q key with Alt must give 16,
    // while SDLK_a on the A key gives 30.
    SDL_Scancode scancode;
    // KMOD bits joined with |. Left and right Alt differ here: with up, KMOD_LALT gives 152 but
    // KMOD_RALT gives the plain 72.
    Uint16 mod;
    std::string key;  // "" for none
  };
  const Case cases[] = {
      // Characters come as text input, not from the table.
      {"a letter", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, ""},
      {"a capital", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, ""},
      {"a digit", SDLK_1, SDL_SCANCODE_1, KMOD_NONE, ""},
      {"AltGr and a letter", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, ""},
      {"keypad 7 with Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, ""},
      // Keys of their own.
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, "\r"},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, "\n"},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, "\r"},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, "\b"},
      {"Alt+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LALT, Ext(14)},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, "\t"},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_RSHIFT, Ext(15)},
      {"Ctrl+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LCTRL, ""},
      {"Alt+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LALT, ""},
      {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, "\x1b"},
      // Keys without a character, plain and with Shift, Ctrl and Alt.
      {"up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, Ext(72)},
      {"Shift+up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT, Ext(72)},
      {"Ctrl+up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL, Ext(141)},
      {"Alt+up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LALT, Ext(152)},
      {"Ctrl+Alt+up: Alt counts", SDLK_UP, SDL_SCANCODE_UP, KMOD_LALT | KMOD_LCTRL, Ext(152)},
      {"AltGr+up: no Alt", SDLK_UP, SDL_SCANCODE_UP, KMOD_RALT, Ext(72)},
      {"Ctrl+down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_RCTRL, Ext(145)},
      {"Ctrl+left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, Ext(115)},
      {"Alt+right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LALT, Ext(157)},
      {"Ctrl+Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, Ext(119)},
      {"Alt+End", SDLK_END, SDL_SCANCODE_END, KMOD_LALT, Ext(159)},
      {"Ctrl+Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_LCTRL, Ext(132)},
      {"Alt+Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LALT, Ext(163)},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, Ext(59)},
      {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, Ext(84)},
      {"Ctrl+F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL, Ext(98)},
      {"Alt+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT, Ext(113)},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, Ext(133)},
      {"Shift+F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_LSHIFT, Ext(136)},
      // The keypad without Num Lock: the keys under its digits, whatever is held.
      {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, Ext(71)},
      {"keypad 3", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, Ext(81)},
      {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, Ext(76)},
      {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, Ext(82)},
      {"keypad point", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, Ext(83)},
      {"Ctrl+keypad 8", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_LCTRL, Ext(72)},
      // Ctrl with a letter by its key, or by its place on a layout
      // without Latin letters; with [ \ ]; nothing with anything else.
      {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, "\x01"},
      {"Ctrl+Shift+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, "\x03"},
      {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, "\x1a"},
      {"Ctrl and the key where A is", 0x0444, SDL_SCANCODE_A, KMOD_LCTRL, "\x01"},
      {"Ctrl+[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, "\x1b"},
      {"Ctrl+\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, "\x1c"},
      {"Ctrl+]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL, "\x1d"},
      {"Ctrl+1", SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, ""},
      {"Ctrl+minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, ""},
      // Alt with a letter or a digit by its place on the keyboard.
      {"Alt+A", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, Ext(30)},
      {"Alt+M", SDLK_m, SDL_SCANCODE_M, KMOD_LALT, Ext(50)},
      {"Alt+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_LALT, Ext(44)},
      {"Alt and the key where Q is (AZERTY's A)", SDLK_a, SDL_SCANCODE_Q, KMOD_LALT, Ext(16)},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, Ext(120)},
      {"Alt+9", SDLK_9, SDL_SCANCODE_9, KMOD_LALT, Ext(128)},
      {"Alt+0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, Ext(129)},
      {"Alt+minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LALT, Ext(130)},
      {"Alt+equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT, Ext(131)},
      {"Alt+comma: nothing", SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_LALT, ""},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, ""},
      {"Pause alone", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, ""},
  };
  // EXPECT checks do not stop the test, so one run reports every row that fails.
  for (const Case& c : cases) {
    const Key key = SdlKey(Press(c.sym, c.scancode, c.mod));
    // Compares std::string with std::string, so the length and the bytes after a leading zero
    // count; a C string comparison would take all Ext keys as equal.
    EXPECT_EQ(key.String(), c.key) << c.what;
    // Empty() must agree with String(): an Ext key starts with a zero byte but has length 2, so it
    // is not empty.
    EXPECT_EQ(key.Empty(), c.key.empty()) << c.what;
  }
}

// The keys the game reads by name come out as those names.
TEST(SdlKeys, TheGamesKeysByName) {
  EXPECT_EQ(SdlKey(Press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE)), keys::kEnter);
  EXPECT_EQ(SdlKey(Press(SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE)), keys::kUp);
  // Plain down, left and right are checked only in this test; the table above has them only with
  // Ctrl or Alt.
  EXPECT_EQ(SdlKey(Press(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE)), keys::kDown);
  EXPECT_EQ(SdlKey(Press(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE)), keys::kLeft);
  EXPECT_EQ(SdlKey(Press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE)), keys::kRight);
  EXPECT_EQ(SdlKey(Press(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL)), keys::kCtrlA);
  // Ctrl+C without Shift; the table has it with Shift, where it gives "\x03".
  EXPECT_EQ(SdlKey(Press(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL)), keys::kCtrlC);
  // Relies on SDL numbering F1 to F10 without a break in both keycodes and scancodes: n = 10 adds
  // 9 to each and reaches F10. The scancode sum is an int, hence the cast back to the enum.
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(SdlKey(Press(SDLK_F1 + n - 1, static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + n - 1), KMOD_NONE)),
              keys::F(n))
        << "F" << n;
}

}  // namespace
}  // namespace rs
