/*
 * Turns a typed code into its stored form, and random bytes into a new code, over the same
 * 32-letter alphabet.
 */
#include "classroom/ClassCode.h"

#include <cstdint>
#include <cstring>

namespace rs {

std::optional<std::string> ReadClassCode(std::string_view typed) {
  if (typed.size() > 64) return std::nullopt;
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    // strchr also finds the terminating zero, so a zero byte is refused before it.
    if (c == '\0' || std::strchr(kClassCodeAlphabet, c) == nullptr) return std::nullopt;
    code += c;
  }
  if (code.size() != kClassCodeLength) return std::nullopt;
  return code;
}

std::string MakeClassCode(const unsigned char (&random)[5]) {
  std::uint64_t bits = 0;
  for (unsigned char b : random) bits = bits << 8 | b;
  std::string code(kClassCodeLength, '0');
  // Five bits make a letter, filled from the last: bytes 0, 0, 0, 0, 33 give "00000011".
  for (int i = kClassCodeLength - 1; i >= 0; --i) {
    code[static_cast<std::size_t>(i)] = kClassCodeAlphabet[bits & 31];
    bits >>= 5;
  }
  return code;
}

}  // namespace rs
