#include "game/lines/LineWrap.h"

#include "shell/screen/GameRules.h"

namespace rs {

namespace {
constexpr std::size_t kWidth = kTextWidth;

std::string Pad(std::string s) {
  if (s.size() > kWidth) s.resize(kWidth);  // never overrun the frame
  s.append(kWidth - s.size(), ' ');
  return s;
}
}  // namespace

std::size_t LineBreakOf(std::string_view text) {
  if (text.size() <= kWidth) return text.size();
  // The last blank among the first 36 characters is the break.
  std::size_t i = kWidth;
  while (i >= 1 && text[i - 1] != ' ') --i;
  return i;
}

bool WrapsWhole(std::string_view text) {
  if (text.size() <= kWidth) return true;
  const std::size_t i = LineBreakOf(text);
  // The second line starts with a blank before the rest.
  return i > 0 && 1 + text.size() - i <= kWidth;
}

std::pair<std::string, std::string> WrapLines(const std::string& text) {
  if (text.size() <= kWidth) return {Pad(text), std::string(kWidth, ' ')};
  const std::size_t i = LineBreakOf(text);
  if (i == 0) {
    // No blank to break at: cut the text.
    return {text.substr(0, kWidth), Pad(" " + text.substr(kWidth))};
  }
  return {Pad(text.substr(0, i)), Pad(" " + text.substr(i))};
}

}  // namespace rs
