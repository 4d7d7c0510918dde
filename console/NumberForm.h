#pragma once
// The standard number form and the picture format of the screen and the
// text data files.
#include <cstdint>
#include <string>
#include <string_view>

namespace rs {

// Sign position (blank or "-"), the digits, one trailing blank.
std::string StandardForm(std::int16_t value);
std::string StandardForm(std::int32_t value);
// Reals: 7 significant digits, fixed or E notation.
std::string StandardForm(float value);

// A run of '#' is a right-aligned field for the value rounded to a whole
// number (halves away from zero); other characters are copied.
std::string PictureForm(std::string_view picture, float value);

// round(x): nearest integer, halves away from zero.
std::int32_t RoundHalfAway(float value);

}  // namespace rs
