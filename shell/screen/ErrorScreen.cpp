/*
 * Wraps a message into short lines, draws them inside the game's frame and holds the screen until
 * WaitForSpace returns. Old key flags and waiting keys are cleared first, so that only a key
 * pressed from then on can end it.
 */
#include "shell/screen/ErrorScreen.h"

#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

namespace {
constexpr std::size_t kLineWidth = 36;
constexpr int kFirstRow = 5;
constexpr int kLastRow = 21;
constexpr std::string_view kPrompt = " PRESS SPACE BAR ";
}  // namespace

std::vector<std::string> WrapMessage(std::string_view message, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < message.size()) {
    while (i < message.size() && message[i] == ' ') ++i;
    std::size_t end = message.find(' ', i);
    if (end == std::string_view::npos) end = message.size();
    std::string_view word = message.substr(i, end - i);
    i = end;
    if (word.empty()) break;
    // The 1 is the space that would join the word to the line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    // A line kept by the check above has room for a space and the word, so this subtraction cannot
    // wrap below zero. With width 36, an 80-character word gives two full lines and leaves 8
    // characters to start the next.
    while (word.size() > width - (line.empty() ? 0 : line.size() + 1)) {
      // A word longer than what is left of an empty line: cut it.
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (word.empty()) continue;
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void ShowErrorScreen(Game& g, std::string_view message) {
  GameState& s = g.st;
  Console& c = g.con;
  // WaitForSpace also ends on either flag, so one left set would let any key dismiss the message.
  s.MenuKeyPressed = false;
  s.QuitKeyPressed = false;
  DiscardKeys(g);
  c.SetWidth(40);
  c.SetColour(7, 0);
  s.FrameColour = 4;  // red, as for a round
  DrawFrame(g);
  c.SetColour(15, 0);
  int row = kFirstRow;
  for (const std::string& line : WrapMessage(message, kLineWidth)) {
    // Rows 5 to 21 hold 17 lines; the rest of a longer message is dropped.
    if (row > kLastRow) break;
    c.MoveCursor(row++, 3);
    c.PutText(line);
  }
  c.SetColour(7, 0);
  c.MoveCursor(25, static_cast<int>((40 - kPrompt.size()) / 2 + 1));
  c.SetCursorVisible(false);
  c.PutText(kPrompt);
  WaitForSpace(g);
}

}  // namespace rs
