#pragma once
// HIGH.DAT: six grades by five entries of name and score, lowest first.
#include "shell/screen/Game.h"

namespace rs {

// Reads the whole table from HIGH.DAT in the game's folder.
void LoadHighScores(Game& g);
// Writes the whole table to HIGH.DAT. The old file stays whole until the
// new one is complete on disk.
void SaveHighScores(Game& g);

}  // namespace rs
