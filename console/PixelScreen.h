#pragma once
// The text screen as a PC colour display shows it, in pixels: each cell an
// 8x16 glyph of the PC font, drawn twice as wide in 40 columns (as a
// 40-column text mode shows it) and as is in 80, so that the whole screen
// is always 640x400. The cursor is a PC text cursor: an underline on the
// cell's last two pixel rows, in the cell's foreground colour. Only cells
// that changed since the last picture are drawn again. Independent of any
// window system: a back end copies the picture (or its changed part) out.
#include <array>
#include <cstdint>
#include <vector>

#include "console/TextScreen.h"

namespace rs {

// One pixel: the bytes red, green, blue and alpha in this order in memory,
// whatever the machine's byte order.
using Pixel = std::uint32_t;

Pixel MakePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::uint8_t PixelRed(Pixel p);
std::uint8_t PixelGreen(Pixel p);
std::uint8_t PixelBlue(Pixel p);

// The 16 text colours of a PC colour display.
extern const std::array<Pixel, 16> kTextPalette;

// A rectangle of the picture, in pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  // The smallest rectangle holding both.
  void Add(const PixelRect& other);
  bool operator==(const PixelRect&) const = default;
};

class PixelScreen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr int kGlyphWidth = 8;
  static constexpr int kGlyphHeight = 16;
  // The cursor's pixel rows, counted from the top of the cell.
  static constexpr int kCursorFirstRow = 14;

  PixelScreen();

  // Brings the picture up to date with `screen`. The cursor is drawn while
  // the screen shows it and `cursorOn` (the blink's phase) holds. Returns
  // the part of the picture drawn again: empty when nothing changed.
  PixelRect Update(const TextScreen& screen, bool cursorOn);
  // Only the blink's phase changes: the cursor's cell is drawn again when
  // the cursor is shown.
  PixelRect SetCursorOn(bool cursorOn);
  // The next Update draws every cell.
  void Invalidate() { full_ = true; }

  const std::vector<Pixel>& Picture() const { return pixels_; }
  Pixel At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kWidth + x]; }
  // Cells drawn by the last Update or SetCursorOn.
  int CellsDrawn() const { return cellsDrawn_; }
  int Columns() const { return columns_; }
  // Pixel width of a cell at the current width: 16 in 40 columns, 8 in 80.
  int CellWidth() const { return kWidth / columns_; }
  // Where a cell (row and column from 1) stands in the picture.
  PixelRect CellRect(int row, int column) const;

 private:
  struct Shown {
    Cell cell;
    bool cursor = false;
    bool operator==(const Shown&) const = default;
  };
  PixelRect DrawCell(int row, int column, const Shown& shown);
  bool CursorIn(int row, int column) const;

  std::vector<Pixel> pixels_;
  std::array<std::array<Shown, TextScreen::kMaxColumns>, TextScreen::kRows> shown_{};
  int columns_ = 40;
  bool full_ = true;
  // The cursor as last drawn.
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = false;
  bool cursorOn_ = true;
  int cellsDrawn_ = 0;
};

}  // namespace rs
