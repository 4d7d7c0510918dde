#pragma once
// The 8x16 bitmap font of the PC character set: for each code 0 to 255,
// sixteen rows of eight pixels from the top, the leftmost pixel in the
// high bit. Generated at build time from the system's console font.
#include <array>
#include <cstdint>

namespace rs {

using Glyph8x16 = std::array<std::uint8_t, 16>;

extern const std::array<Glyph8x16, 256> kFont8x16;

}  // namespace rs
