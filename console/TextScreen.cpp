#include "console/TextScreen.h"

#include <algorithm>

namespace rs {

TextScreen::TextScreen() { Blank(); }

void TextScreen::Blank() {
  Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_ & 7)};
  for (auto& row : cells_) row.fill(blank);
  ++version_;
}

void TextScreen::SetTextMode() {
  foreground_ = 7;
  background_ = 0;
  Blank();
  row_ = column_ = 1;
}

void TextScreen::SetWidth(int columns) {
  columns = columns <= 40 ? 40 : 80;
  if (columns == width_) return;
  width_ = columns;
  Blank();
  row_ = column_ = 1;
}

void TextScreen::ClearScreen() {
  Blank();
  row_ = column_ = 1;
}

void TextScreen::SetColour(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 15;
}

void TextScreen::MoveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, width_);
  ++version_;
}

void TextScreen::SetCursorVisible(bool visible) {
  if (visible != cursorVisible_) ++version_;
  cursorVisible_ = visible;
}

void TextScreen::NewLine() {
  if (row_ >= 24) {
    // Rows 1 to 24 scroll up; row 25 stays where it is.
    for (int r = 0; r < 23; ++r) cells_[r] = cells_[r + 1];
    Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_ & 7)};
    cells_[23].fill(blank);
    row_ = 24;
  } else {
    ++row_;
  }
  column_ = 1;
  ++version_;
}

void TextScreen::PutChar(std::uint8_t code) {
  cells_[row_ - 1][column_ - 1] =
      Cell{code, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_ & 7)};
  ++version_;
  if (++column_ > width_) NewLine();
}

void TextScreen::PutText(std::string_view text) {
  const int room = width_ - column_ + 1;
  if (static_cast<int>(text.size()) > room && column_ != 1) NewLine();
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void TextScreen::PutLine(std::string_view text) {
  PutText(text);
  NewLine();
}

std::string TextScreen::RowText(int row, int first, int last) const {
  if (last <= 0) last = width_;
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(cells_[row - 1][c - 1].code);
  return text;
}

}  // namespace rs
