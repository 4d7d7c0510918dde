#pragma once
// Judging an answer: points and the counted-up score, the comprehension
// figure, and the speed that adjusts itself.
#include <cstdint>

#include "shell/screen/Game.h"

namespace rs {

void JudgeAnswer(Game& g);

// The speed rules, in single precision with halves rounded away from zero.
Int16 PenaltyCut(Int16 wpm);      // the time ran out: × 0.7, at least 10
Int16 WrongAnswerCut(Int16 wpm);  // × 0.8, at least 10
Int16 SpeedUp(Int16 wpm, float answerRatio);  // quick answers: × 1.5, 1.25, 1.1; at most 1000
float AnswerRatio(std::int32_t stepCount, std::int32_t answerStep);  // at most 4
std::int32_t Points(Int16 wpm, float answerRatio);  // at least 14
// The comprehension percentage, cut to a whole number.
std::int32_t Comprehension(Int16 correct, Int16 sentences);

}  // namespace rs
