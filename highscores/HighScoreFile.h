#pragma once
// HIGH.DAT: six grades by five entries of name and score, lowest first.
#include <optional>

#include "shell/Game.h"

namespace rs {

// Reads the whole table from HIGH.DAT in the game's folder.
void LoadHighScores(Game& g);
// Writes the whole table to HIGH.DAT. The old file stays whole until the
// new one is complete on disk.
void SaveHighScores(Game& g);

// The reader of LoadHighScores without the throw: reads `grades` grades of
// HIGH.DAT into `table` and returns why the file was refused (the error
// the game reports, with its line), or nothing when it was read whole. The
// file is closed either way. `seen` is called after each name and each
// score taken, in the order of the file.
std::optional<FileError> ReadHighScoreFile(DataFiles& f, int grades, HighScoreTable& table,
                                           const ItemSeen& seen = {});

}  // namespace rs
