#pragma once
// The PC character set: every byte code 0 to 255 and the Unicode character
// that shows its glyph. Codes 1 to 31 and 127 are the PC's picture glyphs
// (smileys, arrows, card suits...), never control characters; codes 0 and
// 255 show as blanks.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rs {

// The glyph of each code, as a Unicode scalar value.
extern const std::array<char32_t, 256> kCodePage437;

inline char32_t Cp437ToUnicode(std::uint8_t code) { return kCodePage437[code]; }

// The code whose glyph is `ch`, for characters the keyboard types: only
// codes 32 to 254 are answered (a typed glyph of 1 to 31 must never turn
// into a control key), and the blank for U+0020 and U+00A0.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// A byte string of the PC character set as UTF-8 text.
std::string Cp437ToUtf8(std::string_view bytes);

// One Unicode scalar value as UTF-8.
std::string Utf8Encode(char32_t ch);

}  // namespace rs
