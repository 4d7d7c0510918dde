#pragma once
#include "shell/Game.h"

namespace rs {

// A game of fifteen sentences: StartRound begins one for the signed-in
// player; PlayRound goes on from the current sentence number.
[[noreturn]] void StartRound(Game& g);
[[noreturn]] void PlayRound(Game& g);

}  // namespace rs
