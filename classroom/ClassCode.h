#pragma once
// A class's join code: 8 letters of a 32-letter alphabet without look-alike
// letters (no I, L, O or U; 40 bits), which a teacher writes on the board
// and a child types in. Codes are read leniently: lower case as upper case,
// O as 0, I and L as 1, and spaces and hyphens dropped.
#include <optional>
#include <string>
#include <string_view>

namespace rs {

inline constexpr char kClassCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int kClassCodeLength = 8;

// The code as it is stored ("K7M2Q9XD"), or nullopt when `typed` is no code.
std::optional<std::string> ReadClassCode(std::string_view typed);

// A new code from 40 random bits of `random` (a source of uniform bytes).
std::string MakeClassCode(const unsigned char (&random)[5]);

}  // namespace rs
