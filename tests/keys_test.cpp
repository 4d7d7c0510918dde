// The keyboard's named keys: the key strings and codes the game's rules
// are written in, and what a PC keyboard gives with Shift, Ctrl or Alt.
#include <gtest/gtest.h>

#include <string>

#include "console/Keys.h"

namespace rs {
namespace {

// Checks the key values both ways, from named key to string and codes and from string back to key,
// then how a held Shift, Ctrl or Alt changes them. A key with a character is a one-byte string; a
// key without one is a zero byte followed by its scan code, which this helper builds, so Ext(72)
// is the two bytes 0 and 72. The zero is added as a counted string because a plain literal would
// end at it. Each test walks a table and puts the row's key in the failure message.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(Keys, NamesStandForTheKeyboardsCodes) {
  struct Case {
    const char* name;
    Key key;
    std::string string;
    // At most one of the two is nonzero: Enter has code 13 and scan 0, up has code 0 and scan 72.
    // Both are zero for no key, which is also what F gives for 0 and 11, just outside its range of
    // 1 to 10.
    int code, scan;
  };
  const Case cases[] = {
      {"Ctrl-A", keys::kCtrlA, "\x01", 1, 0},       {"Ctrl-C", keys::kCtrlC, "\x03", 3, 0},
      {"Backspace", keys::kBackspace, "\b", 8, 0},  {"Tab", keys::kTab, "\t", 9, 0},
      {"Enter", keys::kEnter, "\r", 13, 0},         {"Escape", keys::kEscape, "\x1b", 27, 0},
      {"space", keys::kSpace, " ", 32, 0},          {"1", keys::kDigit1, "1", 49, 0},
      {"4", keys::kDigit4, "4", 52, 0},             {"6", keys::kDigit6, "6", 54, 0},
      {"up", keys::kUp, Ext(72), 0, 72},            {"down", keys::kDown, Ext(80), 0, 80},
      {"left", keys::kLeft, Ext(75), 0, 75},        {"right", keys::kRight, Ext(77), 0, 77},
      {"Home", keys::kHome, Ext(71), 0, 71},        {"End", keys::kEnd, Ext(79), 0, 79},
      {"F1", keys::kF1, Ext(59), 0, 59},            {"F10", keys::kF10, Ext(68), 0, 68},
      {"F(1)", keys::F(1), Ext(59), 0, 59},         {"F(7)", keys::F(7), Ext(65), 0, 65},
      {"F(10)", keys::F(10), Ext(68), 0, 68},       {"F11", keys::kF11, Ext(133), 0, 133},
      {"Shift-Tab", keys::kShiftTab, Ext(15), 0, 15}, {"Delete", keys::kDelete, Ext(83), 0, 83},
      {"no key", Key(), "", 0, 0},                  {"F(11): none", keys::F(11), "", 0, 0},
      {"F(0): none", keys::F(0), "", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.key.String(), c.string) << c.name;
    EXPECT_EQ(std::string(c.key), c.string) << c.name;
    EXPECT_EQ(c.key.Code(), c.code) << c.name;
    EXPECT_EQ(c.key.ScanCode(), c.scan) << c.name;
    // For the rows without a key this means that an empty string must give the empty Key.
    EXPECT_EQ(Key::Of(c.string), c.key) << c.name;  // and back
    EXPECT_TRUE(c.string == c.key) << c.name;
  }
  // A key string's first key only; a lone code 0 is no key.
  EXPECT_EQ(Key::Of("ab"), Key::Character('a'));
  // The length is given explicitly, since the literal "\0" would convert to an empty string and
  // test a different case.
  EXPECT_EQ(Key::Of(std::string(1, '\0')), Key());
  // Where char is signed this byte is negative, so the match with 0xE9 needs it read as unsigned,
  // 233.
  EXPECT_EQ(Key::Of("\xE9"), Key::Character(0xE9));
  EXPECT_FALSE(std::string("\r") == keys::kSpace);
}

TEST(Keys, ShiftCtrlAndAltWithKeysWithoutACharacter) {
  using keys::Held;
  struct Case {
    Key plain;
    // Scan codes expected with each key held. An arrow keeps its own code under Shift (up stays
    // 72), while F1 to F10 move: F1 goes from 59 to 84, 94 and 104.
    int shift, ctrl, alt;
  };
  const Case cases[] = {
      {keys::kUp, 72, 141, 152},      {keys::kDown, 80, 145, 160},   {keys::kLeft, 75, 115, 155},
      {keys::kRight, 77, 116, 157},   {keys::kHome, 71, 119, 151},   {keys::kEnd, 79, 117, 159},
      {keys::kPageUp, 73, 132, 153},  {keys::kPageDown, 81, 118, 161}, {keys::kInsert, 82, 146, 162},
      {keys::kDelete, 83, 147, 163},  {keys::kKeypadCentre, 76, 76, 76}, {keys::kF1, 84, 94, 104},
      {keys::kF2, 85, 95, 105},       {keys::kF9, 92, 102, 112},     {keys::kF10, 93, 103, 113},
      {keys::kF11, 135, 137, 139},    {keys::kF12, 136, 138, 140},
  };
  for (const Case& c : cases) {
    const int scan = c.plain.ScanCode();
    EXPECT_EQ(keys::WithHeld(c.plain, Held::kNone), c.plain) << scan;
    EXPECT_EQ(keys::WithHeld(c.plain, Held::kShift), Key::Scan(c.shift)) << scan;
    EXPECT_EQ(keys::WithHeld(c.plain, Held::kCtrl), Key::Scan(c.ctrl)) << scan;
    EXPECT_EQ(keys::WithHeld(c.plain, Held::kAlt), Key::Scan(c.alt)) << scan;
  }
  // Keys with a character are left as they are.
  EXPECT_EQ(keys::WithHeld(keys::kEnter, Held::kAlt), keys::kEnter);
  // Shift-Tab has no character, only scan code 15, yet it must come back unchanged too.
  EXPECT_EQ(keys::WithHeld(keys::kShiftTab, Held::kCtrl), keys::kShiftTab);
  // Alt counts before Ctrl, Ctrl before Shift.
  EXPECT_EQ(keys::HeldOf(true, true, true), Held::kAlt);
  EXPECT_EQ(keys::HeldOf(true, true, false), Held::kCtrl);
  EXPECT_EQ(keys::HeldOf(true, false, false), Held::kShift);
  EXPECT_EQ(keys::HeldOf(false, false, false), Held::kNone);
}

TEST(Keys, AltAndCtrlWithCharacterKeys) {
  struct Case {
    char32_t ch;
    // An empty string means the combination gives no key. Letters ignore case, and Ctrl turns them
    // into their place in the alphabet: q is the 17th, so 0x11. Alt gives a scan code instead,
    // except that space stays a space.
    std::string alt, ctrl;
  };
  const Case cases[] = {
      {U'a', Ext(30), "\x01"}, {U'A', Ext(30), "\x01"}, {U'c', Ext(46), "\x03"}, {U'q', Ext(16), "\x11"},
      {U'z', Ext(44), "\x1a"}, {U'Z', Ext(44), "\x1a"}, {U'1', Ext(120), ""},     {U'9', Ext(128), ""},
      {U'0', Ext(129), ""},    {U'-', Ext(130), ""},    {U'=', Ext(131), ""},     {U'[', Ext(26), "\x1b"},
      {U']', Ext(27), "\x1d"}, {U'\\', Ext(43), "\x1c"}, {U';', Ext(39), ""},     {U'\'', Ext(40), ""},
      {U'`', Ext(41), ""},     {U',', Ext(51), ""},     {U'.', Ext(52), ""},      {U'/', Ext(53), ""},
      {U' ', " ", ""},         {U'!', "", ""},          {U'\u00e9', "", ""},      {U'\x7f', "", ""},
  };
  for (const Case& c : cases) {
    // The cast makes a failure show the character's number.
    EXPECT_EQ(keys::AltWith(c.ch).String(), c.alt) << static_cast<unsigned>(c.ch);
    EXPECT_EQ(keys::CtrlWith(c.ch).String(), c.ctrl) << static_cast<unsigned>(c.ch);
  }
}

}  // namespace
}  // namespace rs
