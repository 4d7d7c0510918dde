// The text screen in pixels: glyphs of the PC font twice as wide in 40
// columns, the PC palette, backgrounds of eight colours, the cursor's two
// rows, and only changed cells drawn again.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>

#include "console/Font8x16.h"
#include "console/PixelScreen.h"
#include "console/TextScreen.h"

namespace rs {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "#" << std::hex << (c.r << 16 | c.g << 8 | c.b) << std::dec;
}

// The colours as a PC colour display shows them, written out here by hand.
const Rgb kPcColours[16] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                            {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                            {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                            {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

Rgb At(const PixelScreen& p, int x, int y) {
  const Pixel px = p.At(x, y);
  return {PixelRed(px), PixelGreen(px), PixelBlue(px)};
}

TextScreen Blank40() {
  TextScreen s;
  s.SetTextMode();
  s.SetWidth(40);
  s.SetCursorVisible(false);
  return s;
}

void Put(TextScreen& s, int row, int column, std::uint8_t code, int fg, int bg) {
  s.SetColour(fg, bg);
  s.MoveCursor(row, column);
  s.PutText(std::string(1, static_cast<char>(code)));
}

// Every pixel of a cell against the font's bits, each glyph pixel two
// pixels wide, in the given colours.
void ExpectCell(const PixelScreen& p, int row, int column, std::uint8_t code, Rgb fg, Rgb bg) {
  const int left = (column - 1) * 16, top = (row - 1) * 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool ink = (kFont8x16[code][static_cast<std::size_t>(y)] >> (7 - x / 2)) & 1;
      ASSERT_EQ(At(p, left + x, top + y), ink ? fg : bg)
          << "code " << int(code) << " at pixel (" << x << "," << y << ") of cell " << row << "," << column;
    }
}

TEST(PixelScreen, FontHasTheShapesOfThePcGlyphs) {
  // A few glyphs whose shape is certain: the full block is solid, the
  // blank empty, the left-pointing triangle widest in its middle rows and
  // its tip on the left, the double corner's lines on the right and below.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(kFont8x16[219][y], 0xFF) << y;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(kFont8x16[' '][y], 0x00) << y;
  int widest = 0, widestRow = 0, inkRows = 0;
  for (int y = 0; y < 16; ++y) {
    const int width = std::popcount(static_cast<unsigned>(kFont8x16[17][y]));
    if (width > 0) ++inkRows;
    if (width > widest) widest = width, widestRow = y;
  }
  EXPECT_GE(widest, 6);
  EXPECT_GE(inkRows, 5);
  EXPECT_TRUE(widestRow >= 5 && widestRow <= 10) << widestRow;
  EXPECT_NE(kFont8x16[17][widestRow] & 0x80, 0) << "the tip points left";
  EXPECT_EQ(kFont8x16[201][0] & 0x80, 0) << "nothing in the top left corner of the corner";
  EXPECT_EQ(kFont8x16[201][15] & 0x80, 0);
  EXPECT_NE(kFont8x16[201][15], 0) << "the lines go on down";
  EXPECT_NE(kFont8x16['A'][8], 0);
}

TEST(PixelScreen, CellsInTheirGlyphsAndColours) {
  struct Case {
    const char* what;
    std::uint8_t code;
    int fg, bg;  // as the game sets them
    Rgb inkShown, paperShown;
  };
  const Case cases[] = {
      {"frame corner on magenta", 201, 15, 5, kPcColours[15], kPcColours[5]},
      {"letter in bright white on blue", 'R', 15, 1, kPcColours[15], kPcColours[1]},
      {"full block in light red", 219, 12, 0, kPcColours[12], kPcColours[0]},
      {"triangle 17 in grey on red", 17, 7, 4, kPcColours[7], kPcColours[4]},
      {"blank in background 9 shows blue", ' ', 7, 9, kPcColours[7], {0x00, 0x00, 0xAA}},
      {"green letter on black", 'g', 2, 0, {0x00, 0xAA, 0x00}, kPcColours[0]},
  };
  TextScreen s = Blank40();
  int column = 1;
  for (const Case& c : cases) Put(s, 3, column++ * 2, c.code, c.fg, c.bg);
  PixelScreen p;
  p.Update(s, true);
  column = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectCell(p, 3, column++ * 2, c.code, c.inkShown, c.paperShown);
  }
  // The untouched cells around them: grey on black blanks.
  ExpectCell(p, 3, 1, ' ', kPcColours[7], kPcColours[0]);
  ExpectCell(p, 25, 40, ' ', kPcColours[7], kPcColours[0]);
}

TEST(PixelScreen, EveryForegroundAndBackgroundColour) {
  TextScreen s = Blank40();
  for (int fg = 0; fg < 16; ++fg) Put(s, 1, fg + 1, 219, fg, 0);
  for (int bg = 0; bg < 16; ++bg) Put(s, 2, bg + 1, ' ', 7, bg);
  PixelScreen p;
  p.Update(s, true);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(At(p, i * 16 + 5, 7), kPcColours[i]) << "foreground " << i;
    EXPECT_EQ(At(p, i * 16 + 5, 16 + 7), kPcColours[i & 7]) << "background " << i;
  }
}

TEST(PixelScreen, EightyColumnsKeepTheGlyphsOneToOne) {
  TextScreen s;
  s.SetTextMode();
  s.SetWidth(80);
  s.SetCursorVisible(false);
  Put(s, 25, 80, 'W', 15, 1);
  PixelScreen p;
  p.Update(s, true);
  EXPECT_EQ(p.CellWidth(), 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool ink = (kFont8x16['W'][static_cast<std::size_t>(y)] >> (7 - x)) & 1;
      ASSERT_EQ(At(p, 632 + x, 384 + y), ink ? kPcColours[15] : kPcColours[1]) << x << "," << y;
    }
}

TEST(PixelScreen, OnlyChangedCellsAreDrawnAgain) {
  TextScreen s = Blank40();
  PixelScreen p;
  EXPECT_EQ(p.Update(s, true), (PixelRect{0, 0, 640, 400}));
  EXPECT_EQ(p.CellsDrawn(), 1000);

  EXPECT_TRUE(p.Update(s, true).Empty()) << "nothing changed";
  EXPECT_EQ(p.CellsDrawn(), 0);

  // One time-bar cell, then two cells far apart.
  Put(s, 2, 10, 219, 15, 0);
  EXPECT_EQ(p.Update(s, true), (PixelRect{144, 16, 16, 16}));
  EXPECT_EQ(p.CellsDrawn(), 1);
  Put(s, 4, 3, 'A', 7, 0);
  Put(s, 6, 5, 'B', 7, 0);
  EXPECT_EQ(p.Update(s, true), (PixelRect{32, 48, 48, 48}));
  EXPECT_EQ(p.CellsDrawn(), 2);

  // Writing the same character in the same colours changes nothing; the
  // same character in a background that shows the same (9 as 1) neither.
  Put(s, 4, 3, 'A', 7, 0);
  EXPECT_TRUE(p.Update(s, true).Empty());
  Put(s, 8, 8, ' ', 7, 1);
  p.Update(s, true);
  Put(s, 8, 8, ' ', 7, 9);
  EXPECT_TRUE(p.Update(s, true).Empty());

  // A colour change alone is a change.
  Put(s, 4, 3, 'A', 12, 0);
  p.Update(s, true);
  EXPECT_EQ(p.CellsDrawn(), 1);

  // A change of width and an invalidated picture draw every cell.
  s.SetWidth(80);
  p.Update(s, true);
  EXPECT_EQ(p.CellsDrawn(), 2000);
  p.Invalidate();
  EXPECT_EQ(p.Update(s, true), (PixelRect{0, 0, 640, 400}));
}

TEST(PixelScreen, CursorIsTheCellsLastTwoRowsInItsForeground) {
  TextScreen s = Blank40();
  Put(s, 5, 38, 'E', 12, 1);  // the cursor is then at column 39
  s.SetColour(14, 4);
  s.MoveCursor(5, 39);
  s.SetCursorVisible(true);
  // Cursor cell with a letter in it: move back onto the E.
  s.MoveCursor(5, 38);
  PixelScreen p;
  p.Update(s, true);
  const int left = 37 * 16, top = 4 * 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool ink = y >= 14 || ((kFont8x16['E'][static_cast<std::size_t>(y)] >> (7 - x / 2)) & 1);
      ASSERT_EQ(At(p, left + x, top + y), ink ? kPcColours[12] : kPcColours[1]) << x << "," << y;
    }

  // The blink's off phase: the glyph alone, one cell drawn.
  EXPECT_EQ(p.SetCursorOn(false), (PixelRect{left, top, 16, 16}));
  EXPECT_EQ(p.CellsDrawn(), 1);
  ExpectCell(p, 5, 38, 'E', kPcColours[12], kPcColours[1]);
  EXPECT_TRUE(p.SetCursorOn(false).Empty());
  EXPECT_FALSE(p.SetCursorOn(true).Empty());

  // Moving the cursor draws the cell it leaves and the cell it enters.
  s.MoveCursor(5, 39);
  p.Update(s, true);
  EXPECT_EQ(p.CellsDrawn(), 2);
  ExpectCell(p, 5, 38, 'E', kPcColours[12], kPcColours[1]);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(At(p, 38 * 16 + x, top + 13), kPcColours[0]);
    EXPECT_EQ(At(p, 38 * 16 + x, top + 14), kPcColours[7]) << "blank cell: its grey foreground";
    EXPECT_EQ(At(p, 38 * 16 + x, top + 15), kPcColours[7]);
  }

  // Hidden, it is not drawn and does not blink.
  s.SetCursorVisible(false);
  p.Update(s, true);
  ExpectCell(p, 5, 39, ' ', kPcColours[7], kPcColours[0]);
  EXPECT_TRUE(p.SetCursorOn(false).Empty());
  EXPECT_TRUE(p.SetCursorOn(true).Empty());
}

}  // namespace
}  // namespace rs
