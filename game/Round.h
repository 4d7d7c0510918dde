#pragma once
#include <cstdint>

#include "shell/screen/Game.h"

namespace rs {

// A game of fifteen sentences: StartRound begins one for the signed-in
// player; PlayRound goes on from the current sentence number.
[[noreturn]] void StartRound(Game& g);
[[noreturn]] void PlayRound(Game& g);

// The timed phases of one sentence (the benchmark runs them alone): the
// sentence under its shrinking bar, and the choices against the second
// bar (true when an answer came in time).
void DisplayPhase(Game& g);
bool ChoicePhase(Game& g);

// The first step of a timed phase of T steps: round(T × 4/37).
std::int32_t FirstStep(std::int32_t stepCount);
// The time bar's edge column at step i of T (the green bar).
int BarEdge(std::int32_t i, std::int32_t stepCount);
// The penalty bar's edge column at step i of T.
int PenaltyEdge(std::int32_t i, std::int32_t stepCount);

}  // namespace rs
