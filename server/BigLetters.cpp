/*
 * Looks up each character's glyph in kFont8x16, finds the rows in use across the whole text, then
 * prints those rows in pairs.
 */
#include "server/BigLetters.h"

#include <vector>

#include "console/Font8x16.h"

namespace rs {

namespace {

bool Lit(const Glyph8x16& glyph, int row, int column) {
  if (row < 0 || row >= 16) return false;
  // Bit 7 is the leftmost pixel: column 0 shifts by 7, column 7 by 0.
  return (glyph[static_cast<std::size_t>(row)] >> (7 - column) & 1) != 0;
}

}  // namespace

std::string BigLetters(std::string_view text) {
  std::vector<const Glyph8x16*> glyphs;
  for (char c : text) glyphs.push_back(&kFont8x16[static_cast<unsigned char>(c)]);
  int top = 16, bottom = -1;
  for (const Glyph8x16* glyph : glyphs)
    for (int row = 0; row < 16; ++row)
      if ((*glyph)[static_cast<std::size_t>(row)] != 0) {
        if (row < top) top = row;
        if (row > bottom) bottom = row;
      }
  std::string out;
  // With no text or no lit pixel, top stays 16 and bottom -1, so nothing is drawn.
  if (bottom < top) return out;
  for (int row = top; row <= bottom; row += 2) {
    std::string line;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (i > 0) line += ' ';
      for (int column = 0; column < 8; ++column) {
        const bool upper = Lit(*glyphs[i], row, column);
        // Rows 2 to 12 are 11 rows: the last pair starts at 12 and has no lower half.
        const bool lower = row + 1 <= bottom && Lit(*glyphs[i], row + 1, column);
        line += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace rs
