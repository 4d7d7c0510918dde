// The PC character set as the terminal shows it: every code a glyph, none
// a control character, each one cell wide.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "console/CodePage437.h"

namespace rs {
namespace {

TEST(CodePage437, GlyphsOfChosenCodes) {
  struct Case {
    int code;
    char32_t glyph;
  };
  const Case cases[] = {
      // The glyphs the game draws besides plain text.
      {17, U'\u25C4'}, {179, U'\u2502'}, {186, U'\u2551'}, {187, U'\u2557'}, {188, U'\u255D'},
      {196, U'\u2500'}, {200, U'\u255A'}, {201, U'\u2554'}, {205, U'\u2550'}, {217, U'\u2518'},
      {219, U'\u2588'},
      // One or two of every block, the ends of each included.
      {0, U' '}, {1, U'\u263A'}, {7, U'\u2022'}, {8, U'\u25D8'}, {9, U'\u25CB'}, {10, U'\u25D9'},
      {13, U'\u266A'}, {27, U'\u2190'}, {31, U'\u25BC'}, {32, U' '}, {65, U'A'}, {126, U'~'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'}, {155, U'\u00A2'}, {158, U'\u20A7'},
      {159, U'\u0192'}, {160, U'\u00E1'}, {175, U'\u00BB'}, {176, U'\u2591'}, {191, U'\u2510'},
      {192, U'\u2514'}, {206, U'\u256C'}, {218, U'\u250C'}, {223, U'\u2580'}, {224, U'\u03B1'},
      {225, U'\u00DF'}, {227, U'\u03C0'}, {236, U'\u221E'}, {239, U'\u2229'}, {240, U'\u2261'},
      {248, U'\u00B0'}, {251, U'\u221A'}, {253, U'\u00B2'}, {254, U'\u25A0'}, {255, U' '},
  };
  // The table keeps codes as int; narrowing to a byte loses nothing because the largest is 255.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(c.code))),
              static_cast<std::uint32_t>(c.glyph))
        << "code " << c.code;
}

TEST(CodePage437, AsciiShowsAsItself) {
  for (int code = 32; code <= 126; ++code)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code)) << code;
}

TEST(CodePage437, NoCodeReachesTheTerminalAsAControlCharacter) {
  // The counter is an int: a byte counter would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(ch, U' ') << "code " << code;
    // DEL and the C1 controls lie above the blank, so the check before this one lets them through.
    EXPECT_FALSE(ch >= 0x7F && ch <= 0x9F) << "code " << code;
  }
}

TEST(CodePage437, EveryGlyphIsOneCellWide) {
  // A null name only asks for the current locale. The answer is copied because a later setlocale
  // call may overwrite it.
  std::string old = std::setlocale(LC_CTYPE, nullptr);
  // wcwidth follows LC_CTYPE. A failed call leaves the locale as it was, so the skip has nothing
  // to restore.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(code)))), 1)
        << "code " << code;
  // The locale belongs to the whole process; left changed, it would reach later tests.
  std::setlocale(LC_CTYPE, old.c_str());
}

// Codes 0 and 255 are left out because they show as a blank, the glyph of 32.
TEST(CodePage437, CodesOneTo254HaveDistinctGlyphs) {
  std::set<char32_t> glyphs;
  for (int code = 1; code <= 254; ++code) glyphs.insert(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(glyphs.size(), 254u);
}

TEST(CodePage437, TypedCharactersMapBackToTheirCodes) {
  // 255 is left out: its blank maps back to 32, as does the no-break space below.
  for (int code = 32; code <= 254; ++code) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), std::uint8_t{32});
  // The picture glyphs of the control codes must never become control keys.
  for (int code = 1; code <= 31; ++code)
    EXPECT_FALSE(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))).has_value()) << code;
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());  // the euro sign is not in the set
  // 0x85 equals 133, a code of the set, but as a character it is a control and must not pass
  // through by its number.
  EXPECT_FALSE(UnicodeToCp437(U'\x85').has_value());
}

TEST(CodePage437, BytesAsUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xCD\xBB"), "\u2554\u2550\u2550\u2557");
  // The length keeps the zero byte, which would otherwise end the string. Codes 0 and 255 become
  // blanks, and 0x11 is 17, the triangle.
  EXPECT_EQ(Cp437ToUtf8(std::string("A\0\x11\xFF", 4)), "A \u25C4 ");
  EXPECT_EQ(Cp437ToUtf8("\x82t\xE9"), "\u00E9t\u0398");
  EXPECT_EQ(Utf8Encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace rs
