#include "game/lines/LineWrap.h"

namespace rs {

namespace {
constexpr std::size_t kWidth = 36;

std::string Pad(std::string s) {
  if (s.size() > kWidth) s.resize(kWidth);  // never overrun the frame
  s.append(kWidth - s.size(), ' ');
  return s;
}
}  // namespace

std::pair<std::string, std::string> WrapLines(const std::string& text) {
  if (text.size() <= kWidth) return {Pad(text), std::string(kWidth, ' ')};
  // The last blank among the first 36 characters is the break.
  std::size_t i = kWidth;
  while (i >= 1 && text[i - 1] != ' ') --i;
  if (i == 0) {
    // No blank to break at: cut the text.
    return {text.substr(0, kWidth), Pad(" " + text.substr(kWidth))};
  }
  return {Pad(text.substr(0, i)), Pad(" " + text.substr(i))};
}

}  // namespace rs
