#pragma once
#include "shell/screen/Game.h"

namespace rs {

// Offers the candidate's score to the grade's table of five, announces a
// place and saves the file.
void RankCandidate(Game& g);

}  // namespace rs
