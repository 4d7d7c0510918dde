#pragma once
#include "shell/screen/Game.h"

namespace rs {

// Puts an entry into the grade's table of five and returns its place word
// ("FIFTH" ... "" for the best), or nullptr when the score does not reach
// the table.
const char* PlaceEntry(HighScoreTable& table, int grade, const Text& name, float score);
// Whether the grade's table holds this very entry (a score that waited and
// came in through another save is not entered twice).
bool HoldsEntry(const HighScoreTable& table, int grade, const Text& name, float score);

// Offers the candidate's score to the grade's table of five, announces a
// place and saves the file.
void RankCandidate(Game& g);

}  // namespace rs
