// Keys as the terminal delivers them, decoded into the game's key strings.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "terminal/NcursesKeys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace rs {
namespace {

// One input from ncurses: a character, a key code, or a pause (nothing
// more waiting).
struct Input {
  enum Kind { kChar, kCode, kIdle } kind;
  int value;
};
Input Ch(int c) { return {Input::kChar, c}; }
Input Code(int c) { return {Input::kCode, c}; }
const Input kPause{Input::kIdle, 0};

std::vector<Input> Text(const std::string& s) {
  std::vector<Input> in;
  for (unsigned char c : s) in.push_back(Ch(c));
  return in;
}

std::vector<std::string> Decode(const std::vector<Input>& inputs) {
  KeyDecoder decoder;
  std::deque<std::string> out;
  for (const Input& in : inputs) {
    if (in.kind == Input::kChar) decoder.Character(static_cast<char32_t>(in.value), out);
    else if (in.kind == Input::kCode) decoder.KeyCode(in.value, out);
    else decoder.Idle(out);
  }
  decoder.Idle(out);
  return {out.begin(), out.end()};
}

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(TerminalKeys, SingleKeys) {
  struct Case {
    Input input;
    std::string key;  // "" when the key is dropped
  };
  const Case cases[] = {
      {Ch('a'), "a"}, {Ch('Z'), "Z"}, {Ch('5'), "5"}, {Ch(' '), " "}, {Ch('~'), "~"},
      {Ch('\r'), "\r"}, {Ch('\n'), "\r"},
      {Ch(127), "\b"}, {Ch(8), "\b"}, {Code(KEY_BACKSPACE), "\b"},
      {Ch('\t'), "\t"}, {Ch(1), "\x01"}, {Ch(3), "\x03"}, {Ch(26), "\x1a"}, {Ch(28), "\x1c"},
      {Ch(0x1B), "\x1b"}, {Code(KEY_ENTER), "\r"},
      {Code(KEY_UP), Ext(72)}, {Code(KEY_DOWN), Ext(80)}, {Code(KEY_LEFT), Ext(75)},
      {Code(KEY_RIGHT), Ext(77)}, {Code(KEY_HOME), Ext(71)}, {Code(KEY_END), Ext(79)},
      {Code(KEY_PPAGE), Ext(73)}, {Code(KEY_NPAGE), Ext(81)}, {Code(KEY_IC), Ext(82)},
      {Code(KEY_DC), Ext(83)},
      {Code(KEY_F(1)), Ext(59)}, {Code(KEY_F(2)), Ext(60)}, {Code(KEY_F(5)), Ext(63)},
      {Code(KEY_F(10)), Ext(68)}, {Code(KEY_F(11)), Ext(133)}, {Code(KEY_F(12)), Ext(134)},
      // The keypad's digits in application mode as terminfo names them,
      // and the VT220 names of Home and End.
      {Code(KEY_A1), "7"}, {Code(KEY_A3), "9"}, {Code(KEY_B2), "5"}, {Code(KEY_C1), "1"},
      {Code(KEY_C3), "3"}, {Code(KEY_FIND), Ext(71)}, {Code(KEY_SELECT), Ext(79)},
      // Typed letters of the PC set come as their codes; others are dropped.
      {Ch(0xE9), "\x82"}, {Ch(0xFC), "\x81"}, {Ch(0xA3), "\x9c"}, {Ch(0x20AC), ""},
      {Ch(0x263A), ""},  // the smiley glyph of code 1 must not become Ctrl-A
      {Ch(0x2190), ""},  // nor the arrow glyph of code 27 an Escape
      {Ch(0x85), ""}, {Ch(0), ""},
      {Code(KEY_F(13)), ""}, {Code(KEY_MOUSE), ""}, {Code(KEY_MAX + 7), ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    if (!c.key.empty()) expected.push_back(c.key);
    EXPECT_EQ(Decode({c.input}), expected)
        << (c.input.kind == Input::kChar ? "char " : "code ") << c.input.value;
  }
}

TEST(TerminalKeys, UnknownSequencesAreDroppedWhole) {
  struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::vector<std::string> keys;
  };
  auto join = [](std::vector<Input> a, const std::vector<Input>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"ctrl-up as a control sequence", join(Text("\x1b[1;5A"), Text("x")), {"x"}},
      {"paste bracket", join(Text("\x1b[200~"), Text("7")), {"7"}},
      {"shift-3 with a parameter", Text("\x1b" "O5Rq"), {"q"}},
      {"shift-3 final no key has", Text("\x1b" "OZq"), {"q"}},
      {"title report ended by BEL", join(Text("\x1b]0;title\x07"), Text("q")), {"q"}},
      {"string ended by ESC backslash", join(Text("\x1bP1$r0m\x1b\\"), Text("w")), {"w"}},
      {"8-bit control sequence", {Ch(0x9B), Ch('2'), Ch('~'), Ch('k')}, {"k"}},
      {"sequence cut short, then a key", join(Text("\x1b[1;"), {kPause, Ch('z')}), {"z"}},
      {"Ctrl-C breaks off a sequence", Text("\x1b[1\x03"), {"\x03"}},
      {"known key after an unknown sequence", {Ch(0x1B), Ch('['), Ch('E'), Code(KEY_DOWN)},
       {Ext(80)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.inputs), c.keys) << c.name;
}

// The keypad in application mode (tmux, screen and others), the cursor
// keys and F1 to F4 in their ESC O forms, and Alt with a key.
TEST(TerminalKeys, KeypadAndAltSequences) {
  struct Case {
    const char* sent;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"\x1bOp", {"0"}}, {"\x1bOq", {"1"}}, {"\x1bOu", {"5"}}, {"\x1bOy", {"9"}},
      {"\x1bOM", {"\r"}}, {"\x1bOk", {"+"}}, {"\x1bOm", {"-"}}, {"\x1bOj", {"*"}},
      {"\x1bOo", {"/"}}, {"\x1bOn", {"."}},
      {"\x1bOA", {Ext(72)}}, {"\x1bOB", {Ext(80)}}, {"\x1bOC", {Ext(77)}}, {"\x1bOD", {Ext(75)}},
      {"\x1bOH", {Ext(71)}}, {"\x1bOF", {Ext(79)}},
      {"\x1bOP", {Ext(59)}}, {"\x1bOS", {Ext(62)}},
      {"\x1bOq\x1bOr\x1bOM", {"1", "2", "\r"}},  // typed ahead on the keypad
      {"\x1b" "1", {Ext(120)}}, {"\x1b" "9", {Ext(128)}}, {"\x1b" "0", {Ext(129)}},
      {"\x1b" "a", {Ext(30)}}, {"\x1b" "A", {Ext(30)}}, {"\x1b" "q", {Ext(16)}}, {"\x1b" "m", {Ext(50)}},
      {"\x1b" "z", {Ext(44)}}, {"\x1b-", {Ext(130)}}, {"\x1b=", {Ext(131)}},
      {"\x1b" "a5", {Ext(30), "5"}},
      {"\x1b[", {Ext(26)}},  // Alt with "[" or "O": nothing follows the pair
      {"\x1bO", {Ext(24)}},
      {"\x1b\x80", {}},      // no Alt key gives that
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(Text(c.sent)), c.keys) << c.sent + 1;
  EXPECT_EQ(Decode({Ch(0x1B), Code(KEY_UP), Ch('1')}), (std::vector<std::string>{Ext(152), "1"}));
  EXPECT_EQ(Decode({Ch(0x1B), Code(KEY_F(1))}), (std::vector<std::string>{Ext(104)}));
  EXPECT_EQ(Decode({Ch(0x1B), Code(KEY_HOME)}), (std::vector<std::string>{}));
}

TEST(TerminalKeys, EscapeStandsAloneOnlyWhenNothingFollows) {
  EXPECT_EQ(Decode({Ch(0x1B), kPause, Ch('a')}), (std::vector<std::string>{"\x1b", "a"}));
  EXPECT_EQ(Decode({Ch(0x1B), Ch(0x1B)}), (std::vector<std::string>{"\x1b", "\x1b"}));
  EXPECT_EQ(Decode({Ch(0x1B), Ch('\r')}), (std::vector<std::string>{"\x1b", "\r"}));
  EXPECT_EQ(Decode({Ch(0x1B), Ch(3)}), (std::vector<std::string>{"\x1b", "\x03"}));
  EXPECT_EQ(Decode({Ch(0x1B), kPause, Ch(0x1B), kPause}),
            (std::vector<std::string>{"\x1b", "\x1b"}));
}

TEST(TerminalKeys, TypedAheadKeysKeepTheirOrder) {
  EXPECT_EQ(Decode({Ch('6'), Code(KEY_LEFT), Ch(127), Ch('\r'), Ch(1)}),
            (std::vector<std::string>{"6", Ext(75), "\b", "\r", "\x01"}));
}

}  // namespace
}  // namespace rs
