#pragma once
// The text screen: 25 rows of 40 or 80 cells, current colours and the
// cursor, with the writing, new-line and scrolling rules of the game's
// console. Platform-independent; a presenter shows it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rs {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxColumns = 80;

  TextScreen();

  void SetTextMode();
  void SetWidth(int columns);
  void ClearScreen();
  void SetColour(int foreground, int background);
  void MoveCursor(int row, int column);
  void SetCursorVisible(bool visible);
  void PutText(std::string_view text);
  void PutLine(std::string_view text);
  void NewLine();

  int Width() const { return width_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool CursorVisible() const { return cursorVisible_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  const Cell& At(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The characters of columns first..last of a row, as bytes.
  std::string RowText(int row, int first = 1, int last = 0) const;

  // Bumped by every change; presenters compare it to skip idle presents.
  std::uint64_t Version() const { return version_; }

 private:
  void Blank();
  void PutChar(std::uint8_t code);

  std::array<std::array<Cell, kMaxColumns>, kRows> cells_{};
  int width_ = 80;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  bool cursorVisible_ = true;
  std::uint64_t version_ = 0;
};

}  // namespace rs
