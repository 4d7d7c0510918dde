#pragma once
// A class code in large letters for a teacher to copy onto the board: each
// character drawn from the game's own 8x16 font with block characters, two
// rows of the font to a line of text (upper and lower half blocks), one
// blank column between characters.
#include <string>
#include <string_view>

namespace rs {

// The lines of `text` (ASCII) in large letters, each ending "\n"; rows
// that are blank in every character are left out at the top and bottom.
// 9 columns a character.
std::string BigLetters(std::string_view text);

}  // namespace rs
