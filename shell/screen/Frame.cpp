/*
 * Draws the frame, boxes, status line and prompts that screens share, straight onto the console.
 * Colours, the box position and the blanking text come from the game state, so a caller sets those
 * fields first. DrawFrame clears the screen and therefore comes before anything else a screen
 * draws; the other pieces write over what is there.
 */
#include "shell/screen/Frame.h"

#include <string>

namespace rs {

namespace {

std::string Run(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Two corners and 36 bars make 38 characters, filling columns 2 to 39.
std::string TopEdge() { return glyph::kDoubleDownRight + Run(glyph::kDoubleHorizontal, 36) + glyph::kDoubleDownLeft; }
std::string BottomEdge() { return glyph::kDoubleUpRight + Run(glyph::kDoubleHorizontal, 36) + glyph::kDoubleUpLeft; }

void Piece(Game& g, int row, int column, const std::string& text) {
  g.con.MoveCursor(row, column);
  g.con.PutText(text);
}

}  // namespace

// The pitch climbs with the index, which DrawFrame takes from the row: 327 for row 1, 948 for row
// 24.
void FrameTone(Game& g, int index) { g.con.Tone(300 + 27 * index, 0.3f); }

void DrawFrame(Game& g) {
  Console& c = g.con;
  c.ClearScreen();
  c.SetColour(7, g.st.FrameColour);
  const std::string v(1, glyph::kDoubleVertical);
  c.MoveCursor(1, 2);
  c.SetCursorVisible(false);
  c.PutText(TopEdge());
  FrameTone(g, 1);
  Piece(g, 2, 2, v);
  FrameTone(g, 2);
  Piece(g, 2, 39, v);
  FrameTone(g, 2);
  // The frame steps outward here, from columns 2 and 39 to columns 1 and 40; row 23 steps it back
  // in.
  Piece(g, 3, 1, std::string{glyph::kDoubleDownRight, glyph::kDoubleUpLeft});
  FrameTone(g, 3);
  Piece(g, 3, 39, std::string{glyph::kDoubleUpRight, glyph::kDoubleDownLeft});
  FrameTone(g, 3);
  for (int r = 4; r <= 22; ++r) {
    Piece(g, r, 1, v);
    FrameTone(g, r);
    Piece(g, r, 40, v);
    FrameTone(g, r);
  }
  Piece(g, 23, 39, std::string{glyph::kDoubleDownRight, glyph::kDoubleUpLeft});
  FrameTone(g, 23);
  Piece(g, 23, 1, std::string{glyph::kDoubleUpRight, glyph::kDoubleDownLeft});
  FrameTone(g, 23);
  Piece(g, 24, 39, v);
  FrameTone(g, 24);
  Piece(g, 24, 2, v);
  c.SetColour(7, g.st.FrameColour);
  Piece(g, 25, 2, BottomEdge());
  // 975 is the pitch FrameTone's formula gives for row 25, ending the climb.
  c.Tone(975, 4.0f);
  c.SetColour(7, 0);
}

// Restores the edge after a prompt has been written over row 25.
void RedrawBottomLine(Game& g) {
  g.con.SetColour(7, g.st.FrameColour);
  Piece(g, 25, 2, BottomEdge());
  g.con.SetColour(7, 0);
}

// Five rules enclose four boxes of two text rows each: 9-10, 12-13, 15-16 and 18-19. The colour
// set here stays in force on return, unlike in DrawBox.
void DrawChoiceGrid(Game& g) {
  Console& c = g.con;
  c.SetColour(0, 4);
  for (int row : {8, 11, 14, 17, 20}) Piece(g, row, 2, Run(glyph::kLightHorizontal, 38));
  const std::string bar(1, glyph::kLightVertical);
  for (int r : {9, 12, 15, 18}) {
    Piece(g, r, 2, bar);
    Piece(g, r + 1, 2, bar);
    Piece(g, r, 39, bar);
    Piece(g, r + 1, 39, bar);
  }
}

void DrawBox(Game& g) {
  Console& c = g.con;
  // Must be the row of a box's upper rule: 8 draws rules on rows 8 and 11 with bars on 9 and 10,
  // exactly over the grid's first box.
  const int r = g.st.BoxTopRow;
  c.SetColour(g.st.BoxForeground, g.st.BoxBackground);
  Piece(g, r, 2, Run(glyph::kLightHorizontal, 38));
  Piece(g, r + 3, 2, Run(glyph::kLightHorizontal, 38));
  const std::string bar(1, glyph::kLightVertical);
  Piece(g, r + 2, 2, bar);
  Piece(g, r + 2, 39, bar);
  Piece(g, r + 1, 2, bar);
  Piece(g, r + 1, 39, bar);
  c.SetColour(7, 0);
}

void ShowStatus(Game& g) {
  Console& c = g.con;
  c.SetColour(7, 0);
  c.MoveCursor(23, 16);
  c.PutText("SCORE:");
  c.PutNumber(g.st.Score);
  c.MoveCursor(23, 30);
  c.PutText("WPM:");
  c.PutNumber(g.st.Wpm);
}

void ErrorTone(Game& g) { g.con.Tone(250, 2.0f); }

void BlankRow(Game& g) { g.con.PutLine(g.st.BlankLine); }

void BlankTwoRows(Game& g) {
  Console& c = g.con;
  c.PutLine(g.st.BlankLine);
  // The first PutLine has moved the cursor to the next row; column 3 keeps the blanks clear of the
  // bars in columns 1 and 2.
  c.MoveCursor(c.Screen().CursorRow(), 3);
  c.PutLine(g.st.BlankLine);
}

void ShowKeepGoingPrompt(Game& g) {
  Console& c = g.con;
  c.SetColour(7, 0);
  c.MoveCursor(25, 5);
  c.SetCursorVisible(false);
  c.PutText(" PRESS SPACE BAR TO KEEP GOING ");
}

}  // namespace rs
