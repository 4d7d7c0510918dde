#pragma once
#include "shell/Game.h"

namespace rs {

// Reads the high-score table, then the grade's group table and phrases
// into the phrase table, with the child's name as a noun phrase of every
// group.
void LoadPhraseBank(Game& g);

}  // namespace rs
