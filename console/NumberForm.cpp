/*
 * Writes numbers as text, either in the standard form with a sign position and trailing blank or
 * through a picture of '#' fields. Integers are written directly. Reals are first reduced to their
 * significant digits and a decimal exponent, from which the fixed or E notation is then built.
 */
#include "console/NumberForm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rs {

std::int32_t RoundHalfAway(float value) {
  return static_cast<std::int32_t>(std::lround(value));
}

std::string StandardForm(std::int32_t value) {
  std::string text = value < 0 ? "-" : " ";
  // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

// The cast picks the 32-bit overload; without it the function would call itself.
std::string StandardForm(std::int16_t value) { return StandardForm(static_cast<std::int32_t>(value)); }

std::string StandardForm(float value) {
  // Negative zero gets a blank, not a minus sign.
  std::string text = std::signbit(value) && value != 0.0f ? "-" : " ";
  float magnitude = std::fabs(value);
  if (magnitude == 0.0f) return text + "0 ";
  if (!std::isfinite(magnitude)) return text + (std::isnan(magnitude) ? "NAN " : "INF ");

  // Seven significant digits: d.dddddde+XX, then drop trailing zeros.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(magnitude));
  std::string digits;
  const char* p = buffer;
  // Keeps digits only, so the decimal separator does not matter, and stops at the 'e' before the
  // exponent.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int length = static_cast<int>(digits.size());
  const int beforePoint = exponent + 1;            // digits before the point
  // Negative when zeros must be filled in before the point: 1200 has digits 12 and exponent 3,
  // giving -2.
  const int lastPlace = length - 1 - exponent;     // places after the point used
  // 123.5 needs 3 and 1 places and stays fixed. 0.0000001 needs 7 places and becomes .0000001,
  // while 10000000 needs 8 before the point and becomes 1E+07.
  if (beforePoint <= 7 && lastPlace <= 7) {
    if (exponent >= 0) {
      std::string whole = digits.substr(0, std::min<size_t>(digits.size(), beforePoint));
      while (static_cast<int>(whole.size()) < beforePoint) whole += '0';
      text += whole;
      if (length > beforePoint) text += "." + digits.substr(beforePoint);
    } else {
      text += ".";
      text += std::string(static_cast<size_t>(-exponent - 1), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (length > 1) text += "." + digits.substr(1);
    text += 'E';
    text += exponent < 0 ? '-' : '+';
    int e = std::abs(exponent);
    if (e < 10) text += '0';
    text += std::to_string(e);
  }
  text += ' ';
  return text;
}

std::string PictureForm(std::string_view picture, float value) {
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    if (picture[i] != '#') {
      out += picture[i++];
      continue;
    }
    size_t width = 0;
    while (i < picture.size() && picture[i] == '#') ++width, ++i;
    std::string number = std::to_string(RoundHalfAway(value));
    // A number wider than its field is written in full and pushes the rest to the right.
    if (number.size() < width) out += std::string(width - number.size(), ' ');
    out += number;
  }
  return out;
}

}  // namespace rs
