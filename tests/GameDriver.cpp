/*
 * Plays a game by polling: each pass captures the screen, works out from fixed rows and phrases
 * what it asks for, and sends at most one key. The sentence saved from a reading screen is later
 * matched against the four boxes to pick the answer. The loop ends at the menu or when the time
 * runs out.
 */
#include "GameDriver.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace rs {

bool PlayGameToItsEnd(const std::function<ScreenRows()>& look, const std::function<void(const std::string&)>& type,
                      int rightAnswers, int seconds, const std::function<void(const ScreenRows&)>& seen) {
  int answered = 0;
  using Steady = std::chrono::steady_clock;
  auto cut = [](const ScreenRows& rows, int row) {
    // The 36 characters inside the frame on the game's row (columns 3 to 38).
    std::u32string line = row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)] : U"";
    // Padding keeps substr in range and makes a short or absent row compare equal to blank.
    line.resize(std::max<std::size_t>(line.size(), 40), U' ');
    return line.substr(2, 36);
  };
  auto contains = [](const ScreenRows& rows, const std::u32string& text) {
    return std::any_of(rows.begin(), rows.end(),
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
    const ScreenRows lines = look();
    if (seen) seen(lines);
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
      // Box b has its two lines on rows 3b+9 and 3b+10, so b = 2 is rows 15 and 16; with no match
      // rightBox stays 0.
      for (int b = 0; b < 4; ++b)
        if (cut(lines, 3 * b + 9) == read1 && cut(lines, 3 * b + 10) == read2) rightBox = b;
      screen = U"choices";
      // With the sentence in the last box (3), a right answer is 3 % 4 + 1 = "4", a wrong one
      // wraps to 4 % 4 + 1 = "1".
      key = std::to_string((rightBox + (answered < rightAnswers ? 0 : 1)) % 4 + 1);
    }
    // Forgetting the key on a changed screen lets Space go out at once for two different screens
    // in a row.
    if (screen != asked) given.clear();
    asked = screen;
    if (!key.empty() && (key != given || Steady::now() - givenAt > std::chrono::seconds(3))) {
      type(key);
      if (screen == U"choices" && key != given) ++answered;
      given = key;
      givenAt = Steady::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return menu;
}

}  // namespace rs
