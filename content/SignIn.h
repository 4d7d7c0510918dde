#pragma once
#include "shell/screen/Game.h"

namespace rs {

// A new game: speed and score reset, the child's name and grade, the
// grade's phrase bank, then the round.
[[noreturn]] void StartNewGame(Game& g);
// Asks for the name and the grade. Returns with a hot-key flag set when
// the child left for the menu or the way out.
void SignIn(Game& g);
// The grade's two content files, and the candidate's grade.
void SelectGradeFiles(Game& g, int grade);

}  // namespace rs
