#pragma once
// The end-of-game report: advice by the share of correct answers, the
// counts, the comprehension, the average speed and the final score.
#include <utility>

#include "shell/screen/Game.h"

namespace rs {

// Draws the report in the blue frame and waits for the space bar (or a hot
// key, whose flag the caller tests).
void ShowReport(Game& g);

// The comprehension in tenths of a percent, cut (not rounded): 13 of 15
// gives 866, shown as 86.6.
int ComprehensionTenths(Int16 correctAnswers, Int16 sentences);

// The average speed of a game, cut to a whole number of words per minute.
int AverageWpm(Int16 wpmTotal, Int16 sentencesRead);

// The advice band of a game: 0 (fewer than a fifth right) to 5 (all right).
int AdviceBand(Int16 correctAnswers, Int16 sentences);

// The two advice texts of a band, addressed to the player by name. Every
// band has its own pair, so a report never shows advice of an earlier one.
std::pair<Text, Text> AdviceTexts(int band, const Text& name);

}  // namespace rs
