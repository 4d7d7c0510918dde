#include "content/files/DecimalReal.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace rs {

namespace {

// "digits" + "e" + exponent with the leading zeros gone, or "" for zero;
// `magnitude` gets the power of ten of the first digit.
std::string Scientific(std::string_view digits, long exponent, long& magnitude) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return {};
  digits.remove_prefix(first);
  magnitude = static_cast<long>(digits.size()) - 1 + exponent;
  std::string text(digits);
  text += 'e';
  text += std::to_string(exponent);
  return text;
}

// Far beyond the range of any type here on both sides: a long run of
// digits cannot bring the value back into range.
constexpr long kBeyond = 400;

}  // namespace

float DecimalToFloat(std::string_view digits, long exponent) {
  long magnitude = 0;
  const std::string text = Scientific(digits, exponent, magnitude);
  if (text.empty() || magnitude < -kBeyond) return 0.0f;
  if (magnitude > kBeyond) return std::numeric_limits<float>::infinity();
  return std::strtof(text.c_str(), nullptr);
}

double DecimalToDouble(std::string_view digits, long exponent) {
  long magnitude = 0;
  const std::string text = Scientific(digits, exponent, magnitude);
  if (text.empty() || magnitude < -kBeyond) return 0.0;
  if (magnitude > kBeyond) return std::numeric_limits<double>::infinity();
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace rs
