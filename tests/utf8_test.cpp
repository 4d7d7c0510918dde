// The one UTF-8 decoder: well-formed sequences of every length, and each
// kind of malformed one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/Utf8.h"

namespace rs {
namespace {

TEST(Utf8, DecodesTheFirstCharacter) {
  const struct {
    std::string_view bytes;
    char32_t value;
    std::size_t length;  // 0: malformed
  } cases[] = {
      {"A", U'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC3\xA9x", 0xE9, 2},                  // é, then more text
      {"\xC2\x80", 0x80, 2},                   // the lowest two-byte value
      {"\xDF\xBF", 0x7FF, 2},                  // the highest
      {"\xE2\x80\x99", 0x2019, 3},             // a right single quote
      {"\xEF\xBB\xBF", 0xFEFF, 3},             // a byte order mark
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},       // the highest scalar value
      {"\x80", 0, 0},                          // a stray continuation byte
      {"\xC0\xAF", 0, 0},                      // overlong two-byte lead bytes
      {"\xC1\xBF", 0, 0},
      {"\xE0\x80\xAF", 0, 0},                  // overlong three bytes
      {"\xF0\x8F\xBF\xBF", 0, 0},              // overlong four bytes
      {"\xED\xA0\x80", 0, 0},                  // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},              // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},              // no lead byte
      {"\xFF", 0, 0},
      {"\xE2\x80", 0, 0},                      // cut short
      {"\xE2\x28\xA1", 0, 0},                  // broken by an ASCII byte
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const Utf8Char ch = DecodeUtf8(c.bytes);
    EXPECT_EQ(ch.length, c.length) << testing::PrintToString(std::string(c.bytes));
    if (c.length > 0) {
      EXPECT_EQ(static_cast<unsigned>(ch.value), static_cast<unsigned>(c.value));
    }
  }
}

// Text taken character by character: a malformed byte gives U+FFFD and the
// text goes on at the next byte.
TEST(Utf8, NextTakesOneCharacterOrOneBrokenByte) {
  std::string_view text = "a\xC3\xA9\xE2\x28!\xF0\x9F\x98\x80";
  std::u32string taken;
  while (!text.empty()) taken += NextUtf8(text);
  EXPECT_EQ(taken, U"a\u00E9\uFFFD(!\U0001F600");
}

}  // namespace
}  // namespace rs
