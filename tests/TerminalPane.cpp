#include "TerminalPane.h"
#include "GameDriver.h"

namespace rs {

bool PlayGameToItsEnd(const Pane& pane, int rightAnswers, int seconds) {
  // The pane shows the game's 40 x 25 screen from its second line, 20
  // columns in.
  const auto look = [&pane] {
    const std::vector<std::u32string> lines = pane.Lines();
    ScreenRows rows(26);
    for (int row = 1; row <= 25; ++row) {
      std::u32string line = row + 1 < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row + 1)] : U"";
      line.resize(std::max<std::size_t>(line.size(), 60), U' ');
      rows[static_cast<std::size_t>(row)] = line.substr(20, 40);
    }
    return rows;
  };
  return PlayGameToItsEnd(look, [&pane](const std::string& key) { pane.Keys(key); }, rightAnswers, seconds);
}

}  // namespace rs
