#include "TerminalPane.h"

namespace rs {

bool PlayGameToItsEnd(const Pane& pane, int rightAnswers, int seconds) {
  int answered = 0;
  using Steady = std::chrono::steady_clock;
  auto cut = [](const std::vector<std::u32string>& lines, int row) {
    // The 36 characters inside the frame on the game's row (columns 3 to 38).
    std::u32string line = row + 1 < static_cast<int>(lines.size()) ? lines[row + 1] : U"";
    line.resize(std::max<std::size_t>(line.size(), 20 + 40), U' ');
    return line.substr(20 + 2, 36);
  };
  auto contains = [](const std::vector<std::u32string>& lines, const std::u32string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::u32string& line) { return line.find(text) != std::u32string::npos; });
  };
  const std::u32string blank(36, U' ');
  std::u32string read1, read2;  // the sentence last read
  std::u32string asked;         // the screen that asks for a key
  std::string given;            // the key given to it
  auto givenAt = Steady::now();
  bool menu = false;
  const auto until = Steady::now() + std::chrono::seconds(seconds);
  while (!menu && Steady::now() < until) {
    const std::vector<std::u32string> lines = pane.Lines();
    if (contains(lines, U"CHOOSE WHAT YOU WANT TO DO NOW...")) {
      menu = true;
      break;
    }
    const bool choicesShown = cut(lines, 9) != blank;
    std::u32string screen;  // what tells this screen from the one before
    std::string key;
    if (contains(lines, U"PRESS SPACE BAR TO KEEP GOING")) {
      if (!choicesShown && cut(lines, 5) != blank) {  // a sentence to read
        read1 = cut(lines, 5);
        read2 = cut(lines, 6);
      }
      screen = (choicesShown ? U"answered " : U"reading ") + cut(lines, 5) + cut(lines, 6);
      key = "Space";
    } else if (choicesShown && cut(lines, 5) == blank && contains(lines, U"SCORE:")) {
      int rightBox = 0;
      for (int b = 0; b < 4; ++b)
        if (cut(lines, 3 * b + 9) == read1 && cut(lines, 3 * b + 10) == read2) rightBox = b;
      screen = U"choices";
      key = std::to_string((rightBox + (answered < rightAnswers ? 0 : 1)) % 4 + 1);
    }
    if (screen != asked) given.clear();
    asked = screen;
    if (!key.empty() && (key != given || Steady::now() - givenAt > std::chrono::seconds(3))) {
      pane.Keys(key);
      if (screen == U"choices" && key != given) ++answered;
      given = key;
      givenAt = Steady::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return menu;
}

}  // namespace rs
