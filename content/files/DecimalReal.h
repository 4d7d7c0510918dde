#pragma once
// Decimal numbers to binary reals, correctly rounded (to nearest, ties to
// even) and the same on every platform and in every locale: the C
// library's own conversion given only digits and an exponent, never a
// decimal point, so the locale's decimal separator plays no part.
#include <string_view>

namespace rs {

// The value of the decimal digits `digits` (only '0' to '9', any number of
// them, leading zeros allowed) times ten to the power `exponent`. Beyond
// the type's range: infinity; below its smallest subnormal: zero.
float DecimalToFloat(std::string_view digits, long exponent);
double DecimalToDouble(std::string_view digits, long exponent);

}  // namespace rs
