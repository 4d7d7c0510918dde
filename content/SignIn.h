#pragma once
#include "shell/Game.h"

namespace rs {

// A new game: speed and score reset, the child's name and grade, the
// grade's phrase bank, then the round.
[[noreturn]] void StartNewGame(Game& g);

}  // namespace rs
