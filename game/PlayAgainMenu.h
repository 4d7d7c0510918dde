#pragma once
// The small menu after a game's report: play again as the same player,
// hand over to a new sign-in, or end the program.
#include "shell/screen/Game.h"

namespace rs {

[[noreturn]] void PlayAgainMenu(Game& g);

}  // namespace rs
