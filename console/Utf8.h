#pragma once
// UTF-8: the one decoder of the program, for the window's typed text, the
// content checker's look at the bytes of the files and the progress log.
#include <cstddef>
#include <string_view>

namespace rs {

// One character at the start of UTF-8 text: its Unicode scalar value and
// its length in bytes. The length is 0 when no well-formed sequence starts
// there: a stray continuation byte, a lead byte C0, C1 or F5 to FF, a
// sequence cut short or broken, an overlong form, a surrogate (U+D800 to
// U+DFFF) or a value past U+10FFFF.
struct Utf8Char {
  char32_t value = 0;
  std::size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

// Takes the next character off the front of `text` (which must not be
// empty): U+FFFD, one byte long, where no well-formed sequence starts.
char32_t NextUtf8(std::string_view& text);

}  // namespace rs
