/*
 * Draws the text screen into a pixel buffer, redrawing only cells whose look has changed. Update
 * compares each cell, cursor included, with the copy in shown_ and draws the differences through
 * DrawCell. SetCursorOn repaints just the cursor's cell from that same copy, so shown_ must match
 * the picture whenever full_ is false. Both return the rectangle that a back end has to copy out.
 */
#include "console/PixelScreen.h"

#include <algorithm>
#include <bit>

#include "console/Font8x16.h"

namespace rs {

Pixel MakePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // The shifts differ so that red is first in memory either way: AA, 55, 00 is 0xFF0055AA on a
  // little-endian machine and 0xAA5500FF on a big-endian one.
  if constexpr (std::endian::native == std::endian::little)
    return 0xFF000000u | static_cast<Pixel>(blue) << 16 | static_cast<Pixel>(green) << 8 | red;
  else
    return static_cast<Pixel>(red) << 24 | static_cast<Pixel>(green) << 16 | static_cast<Pixel>(blue) << 8 | 0xFFu;
}

namespace {
std::uint8_t ByteOf(Pixel p, int index) {
  // Index 0 is the byte first in memory.
  const int shift = std::endian::native == std::endian::little ? 8 * index : 8 * (3 - index);
  return static_cast<std::uint8_t>(p >> shift);
}
}  // namespace

std::uint8_t PixelRed(Pixel p) { return ByteOf(p, 0); }
std::uint8_t PixelGreen(Pixel p) { return ByteOf(p, 1); }
std::uint8_t PixelBlue(Pixel p) { return ByteOf(p, 2); }

// In the index, bit 0 is blue, bit 1 green, bit 2 red and bit 3 bright. Entry 6 breaks the pattern
// with half the green, which makes it brown.
const std::array<Pixel, 16> kTextPalette = {
    MakePixel(0x00, 0x00, 0x00), MakePixel(0x00, 0x00, 0xAA), MakePixel(0x00, 0xAA, 0x00),
    MakePixel(0x00, 0xAA, 0xAA), MakePixel(0xAA, 0x00, 0x00), MakePixel(0xAA, 0x00, 0xAA),
    MakePixel(0xAA, 0x55, 0x00), MakePixel(0xAA, 0xAA, 0xAA), MakePixel(0x55, 0x55, 0x55),
    MakePixel(0x55, 0x55, 0xFF), MakePixel(0x55, 0xFF, 0x55), MakePixel(0x55, 0xFF, 0xFF),
    MakePixel(0xFF, 0x55, 0x55), MakePixel(0xFF, 0x55, 0xFF), MakePixel(0xFF, 0xFF, 0x55),
    MakePixel(0xFF, 0xFF, 0xFF),
};

void PixelRect::Add(const PixelRect& other) {
  // An empty rectangle is skipped, or its corner at 0, 0 would stretch the result.
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  // The far edges are taken before x and y change, as they depend on the old values.
  const int right = std::max(x + width, other.x + other.width);
  const int bottom = std::max(y + height, other.y + other.height);
  x = std::min(x, other.x);
  y = std::min(y, other.y);
  width = right - x;
  height = bottom - y;
}

PixelScreen::PixelScreen() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, kTextPalette[0]) {}

// In 40 columns, row 2, column 3 gives x 32, y 16 and a size of 16 by 16.
PixelRect PixelScreen::CellRect(int row, int column) const {
  const int w = CellWidth();
  return {(column - 1) * w, (row - 1) * kGlyphHeight, w, kGlyphHeight};
}

bool PixelScreen::CursorIn(int row, int column) const {
  return cursorVisible_ && cursorOn_ && row == cursorRow_ && column == cursorColumn_;
}

PixelRect PixelScreen::DrawCell(int row, int column, const Shown& shown) {
  const PixelRect rect = CellRect(row, column);
  const Glyph8x16& glyph = kFont8x16[shown.cell.code];
  const Pixel fg = kTextPalette[shown.cell.foreground & 15];
  const Pixel bg = kTextPalette[shown.cell.background & 7];
  const int repeat = rect.width / kGlyphWidth;
  for (int y = 0; y < kGlyphHeight; ++y) {
    // On the cursor's rows all bits are set, so the whole width takes the foreground colour.
    const unsigned bits = (shown.cursor && y >= kCursorFirstRow) ? 0xFFu : glyph[static_cast<std::size_t>(y)];
    Pixel* out = &pixels_[static_cast<std::size_t>(rect.y + y) * kWidth + static_cast<std::size_t>(rect.x)];
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The glyph's highest bit is its leftmost pixel.
      const Pixel p = (bits & (0x80u >> x)) ? fg : bg;
      for (int k = 0; k < repeat; ++k) *out++ = p;
    }
  }
  ++cellsDrawn_;
  return rect;
}

PixelRect PixelScreen::Update(const TextScreen& screen, bool cursorOn) {
  cellsDrawn_ = 0;
  if (screen.Width() != columns_) {
    columns_ = screen.Width();
    // A new width moves and resizes the cells, so no earlier comparison holds.
    full_ = true;
  }
  // Stored before the loop because CursorIn reads these fields. When the cursor moves, its old and
  // new cells both compare as changed.
  cursorRow_ = screen.CursorRow();
  cursorColumn_ = screen.CursorColumn();
  cursorVisible_ = screen.CursorVisible();
  cursorOn_ = cursorOn;
  PixelRect drawn;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= columns_; ++c) {
      const Cell& cell = screen.At(r, c);
      // Colours are masked as DrawCell masks them, so a difference in unused bits causes no
      // redraw.
      Shown now{{cell.code, static_cast<std::uint8_t>(cell.foreground & 15),
                 static_cast<std::uint8_t>(cell.background & 7)},
                CursorIn(r, c)};
      Shown& before = shown_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      if (!full_ && now == before) continue;
      before = now;
      // The result is one bounding rectangle: changes in two opposite corners return the whole
      // picture.
      drawn.Add(DrawCell(r, c, now));
    }
  }
  full_ = false;
  return drawn;
}

PixelRect PixelScreen::SetCursorOn(bool cursorOn) {
  cellsDrawn_ = 0;
  cursorOn_ = cursorOn;
  // With a full redraw pending nothing is drawn here, since the next Update draws every cell. The
  // range checks keep the index into shown_ valid.
  if (!cursorVisible_ || cursorRow_ < 1 || cursorRow_ > TextScreen::kRows || cursorColumn_ < 1 ||
      cursorColumn_ > columns_ || full_)
    return {};
  Shown& shown = shown_[static_cast<std::size_t>(cursorRow_ - 1)][static_cast<std::size_t>(cursorColumn_ - 1)];
  const bool cursor = CursorIn(cursorRow_, cursorColumn_);
  if (shown.cursor == cursor) return {};
  // Recorded so that the next Update compares with what the picture now holds.
  shown.cursor = cursor;
  return DrawCell(cursorRow_, cursorColumn_, shown);
}

}  // namespace rs
