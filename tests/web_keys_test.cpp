// The web page's keyboard table: browser key presses (KeyboardEvent's key
// and code, with Shift, Ctrl and Alt) become the game's keys, and the page
// keeps from the browser exactly the key presses that are the game's.
#include <gtest/gtest.h>

#include <string>

#include "console/Keys.h"
#include "web/WebKeys.h"

namespace rs {
namespace {

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

constexpr int kShift = 1, kCtrl = 2, kAlt = 4;
const std::string kNotTaken = "<not taken>";

TEST(WebKeys, KeyPressesBecomePcKeys) {
  struct Case {
    const char* key;
    const char* code;
    int held;
    std::string expected;  // the key string; "" taken but no key; kNotTaken
  };
  const Case cases[] = {
      {"a", "KeyA", 0, "a"},
      {"A", "KeyA", kShift, "A"},
      {"1", "Digit1", 0, "1"},
      {"1", "Numpad1", 0, "1"},
      {" ", "Space", 0, " "},
      {"~", "Backquote", kShift, "~"},
      {"\xC3\xA9", "Digit2", 0, "\x82"},          // e acute: its code page 437 code
      {"\xC2\xA3", "Digit3", kShift, "\x9c"},     // pound sign
      {"\xE2\x82\xAC", "KeyE", 0, ""},            // the euro: the game's key press, but no key
      {"@", "KeyQ", 0, "@"},                      // AltGr: not Alt
      {"Enter", "Enter", 0, "\r"},
      {"Enter", "NumpadEnter", 0, "\r"},
      {"Enter", "Enter", kCtrl, "\n"},
      {"Backspace", "Backspace", 0, "\b"},
      {"Backspace", "Backspace", kAlt, Ext(14)},
      {"Tab", "Tab", 0, "\t"},
      {"Tab", "Tab", kShift, Ext(15)},
      {"Tab", "Tab", kCtrl, kNotTaken},
      {"Tab", "Tab", kAlt, kNotTaken},
      {"Escape", "Escape", 0, "\x1b"},
      {"ArrowUp", "ArrowUp", 0, Ext(72)},
      {"ArrowUp", "ArrowUp", kShift, Ext(72)},
      {"ArrowUp", "ArrowUp", kCtrl, Ext(141)},
      {"ArrowUp", "ArrowUp", kAlt | kCtrl, Ext(152)},
      {"ArrowDown", "ArrowDown", 0, Ext(80)},
      {"ArrowLeft", "ArrowLeft", 0, Ext(75)},
      {"ArrowRight", "ArrowRight", kCtrl, Ext(116)},
      {"Home", "Home", 0, Ext(71)},
      {"Home", "Numpad7", 0, Ext(71)},  // the keypad without Num Lock
      {"End", "End", kAlt, Ext(159)},
      {"PageUp", "PageUp", 0, Ext(73)},
      {"PageDown", "PageDown", kCtrl, Ext(118)},
      {"Insert", "Insert", 0, Ext(82)},
      {"Delete", "Delete", kShift, Ext(83)},
      {"Clear", "Numpad5", 0, Ext(76)},
      {"F1", "F1", 0, Ext(59)},
      {"F1", "F1", kShift, Ext(84)},
      {"F10", "F10", 0, Ext(68)},
      {"F10", "F10", kAlt, Ext(113)},
      {"F12", "F12", kCtrl, Ext(138)},
      {"F11", "F11", kShift, kNotTaken},  // F11 alone is the page's full screen
      {"c", "KeyC", kCtrl, "\x03"},
      {"a", "KeyA", kCtrl, "\x01"},
      {"A", "KeyA", kCtrl | kShift, "\x01"},
      {"q", "KeyA", kCtrl, "\x01"},             // by the key's place (AZERTY)
      {"\xD1\x84", "KeyA", kCtrl, "\x01"},      // a Cyrillic layout
      {"[", "BracketLeft", kCtrl, "\x1b"},
      {"\\", "Backslash", kCtrl, "\x1c"},
      {"]", "BracketRight", kCtrl, "\x1d"},
      {"1", "Digit1", kCtrl, kNotTaken},
      {"Control", "ControlLeft", kCtrl, kNotTaken},
      {"a", "KeyA", kAlt, Ext(30)},
      {"z", "KeyZ", kAlt | kShift, Ext(44)},
      {"1", "Digit1", kAlt, Ext(120)},
      {"0", "Digit0", kAlt, Ext(129)},
      {"-", "Minus", kAlt, Ext(130)},
      {"=", "Equal", kAlt, Ext(131)},
      {",", "Comma", kAlt, kNotTaken},
      {"Shift", "ShiftLeft", kShift, kNotTaken},
      {"CapsLock", "CapsLock", 0, kNotTaken},
      {"Unidentified", "", 0, kNotTaken},
      {"", "", 0, kNotTaken},
      {"\x7f", "", 0, kNotTaken},
      {"\x01", "", 0, kNotTaken},
      {"ab", "", 0, kNotTaken},
      {"\xC3", "", 0, kNotTaken},  // broken UTF-8
  };
  for (const Case& c : cases) {
    const BrowserKeyPress press{c.key, c.code, (c.held & kShift) != 0, (c.held & kCtrl) != 0, (c.held & kAlt) != 0};
    const BrowserKey k = BrowserKeyOf(press);
    const std::string what = std::string(c.key) + " " + c.code + " held " + std::to_string(c.held);
    if (c.expected == kNotTaken) {
      EXPECT_FALSE(k.taken) << what;
      EXPECT_EQ(BrowserKeyNumber(press), -1) << what;
      continue;
    }
    EXPECT_TRUE(k.taken) << what;
    EXPECT_EQ(k.key.String(), c.expected) << what;
    // Through the page and back: the same key.
    const int number = BrowserKeyNumber(press);
    EXPECT_EQ(number == 0, c.expected.empty()) << what;
    EXPECT_EQ(KeyOfBrowserNumber(number), k.key) << what;
  }
}

TEST(WebKeys, NumbersThroughThePage) {
  EXPECT_EQ(KeyOfBrowserNumber(3), keys::kCtrlC);  // the page's Ctrl+Break
  EXPECT_EQ(KeyOfBrowserNumber(13), keys::kEnter);
  EXPECT_EQ(KeyOfBrowserNumber(256 + 72), keys::kUp);
  EXPECT_EQ(KeyOfBrowserNumber(0xE9), Key::Character(0xE9));
  EXPECT_TRUE(KeyOfBrowserNumber(0).Empty());
  EXPECT_TRUE(KeyOfBrowserNumber(-1).Empty());
  EXPECT_TRUE(KeyOfBrowserNumber(512).Empty());
}

}  // namespace
}  // namespace rs
