#pragma once
// The game's two value types: texts are bytes of code page 437, at most 255
// of them; whole numbers are 16-bit.
#include <cstdint>
#include <string>

namespace rs {

using Int16 = std::int16_t;
using Text = std::string;

}  // namespace rs
