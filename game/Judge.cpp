/*
 * Turns an answer into points, a comprehension figure and a new speed. JudgeAnswer expects
 * AnswerWrong, StepCount and AnswerStep to be set beforehand. A right answer earns points at the
 * old speed before the speed may rise; a wrong one lowers the speed and moves the highlight to the
 * correct box.
 */
#include "game/Judge.h"

#include <cmath>

#include "console/NumberForm.h"
#include "game/Choices.h"
#include "shell/screen/GameRules.h"
#include "shell/screen/Keyboard.h"

namespace rs {

// Applied as the penalty phase begins, so letting that run out too costs both cuts: 200 becomes
// 140, then WrongAnswerCut makes it 112.
Int16 PenaltyCut(Int16 wpm) {
  int cut = RoundHalfAway(static_cast<float>(wpm) * 0.7f);
  return static_cast<Int16>(cut < kSlowestWpm ? kSlowestWpm : cut);
}

Int16 WrongAnswerCut(Int16 wpm) {
  int cut = RoundHalfAway(static_cast<float>(wpm) * 0.8f);
  return static_cast<Int16>(cut < kSlowestWpm ? kSlowestWpm : cut);
}

// Step 400 of 1000 gives 2.5. An answer in the penalty phase finds AnswerStep at T + 1, so its
// ratio is just below 1. answerStep must not be zero.
float AnswerRatio(std::int32_t stepCount, std::int32_t answerStep) {
  float ratio = static_cast<float>(stepCount) / static_cast<float>(answerStep);
  return ratio > 4.0f ? 4.0f : ratio;
}

std::int32_t Points(Int16 wpm, float answerRatio) {
  std::int32_t points = RoundHalfAway(static_cast<float>(wpm) * answerRatio * 0.2f);
  // The floor of 14 matches CountUp's first block, which runs 7 ticks of 2 whatever the points.
  return points < 14 ? 14 : points;
}

Int16 SpeedUp(Int16 wpm, float answerRatio) {
  // Only the whole part counts: 2.9 raises 200 to 220, and a ratio below 2 leaves the speed alone.
  const int n = static_cast<int>(std::floor(answerRatio));
  int next = wpm;
  if (n > 3) {
    next = RoundHalfAway(static_cast<float>(wpm) * 1.5f);
  } else if (n == 3) {
    next = RoundHalfAway(static_cast<float>(wpm) * 1.25f);
  } else if (n == 2) {
    next = RoundHalfAway(static_cast<float>(wpm) * 1.1f);
  }
  return static_cast<Int16>(next > kFastestWpm ? kFastestWpm : next);
}

std::int32_t Comprehension(Int16 correct, Int16 sentences) {
  return static_cast<std::int32_t>(
      std::floor(static_cast<float>(correct) / static_cast<float>(sentences) * 100.0f));
}

namespace {

void ShowComprehension(Game& g) {
  g.con.MoveCursor(23, 4);
  g.con.PutFormatted("COMP: ###%",
                     static_cast<float>(Comprehension(g.st.CorrectAnswers, g.st.SentenceNumber)));
}

void ShowSpeed(Game& g) {
  g.con.MoveCursor(23, 30);
  g.con.PutText("WPM:");
  g.con.PutNumber(g.st.Wpm);
}

// The score runs up on the status line in ticks of 2, blocks of 15, each
// tick paced by its foreground note.
void CountUp(Game& g, std::int32_t points) {
  GameState& s = g.st;
  Console& c = g.con;
  std::int32_t base = 0;
  std::int32_t ticks = 7;
  bool blockStart = true;
  for (;;) {
    if (blockStart) {
      c.PlayMusic("MBMSL64T240N4");
      c.MoveCursor(23, 22);
      c.PutNumber(s.PreviousScore + static_cast<float>(base));
    }
    for (std::int32_t j = 1; j <= ticks; ++j) {
      c.PlayMusic("MFMSL64T240N1P15");
      c.MoveCursor(23, 22);
      c.PutNumber(static_cast<float>(base + 2 * j) + s.PreviousScore);
    }
    base += 15;
    if (points < base) return;
    if (base + 14 > points) {
      // For 40 points, full blocks start at 0 and 15, then the 10 left at base 30 become 5 ticks.
      // An odd remainder rounds up, so 20 points run to 21.
      ticks = RoundHalfAway(static_cast<float>(points - base) * 0.5f);
      blockStart = false;
    } else {
      blockStart = true;
    }
  }
}

}  // namespace

void JudgeAnswer(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  DiscardKeys(g);
  if (!s.AnswerWrong) {
    s.CorrectAnswers = static_cast<Int16>(s.CorrectAnswers + 1);
    ShowComprehension(g);
    s.PreviousScore = s.Score;
    const float ratio = AnswerRatio(s.StepCount, s.AnswerStep);
    const std::int32_t points = Points(s.Wpm, ratio);
    s.Score = s.Score + static_cast<float>(points);
    c.SetColour(7, 0);
    CountUp(g, points);
    // CountUp can end one off the total, so the exact score is written over it.
    c.MoveCursor(23, 22);
    c.PutNumber(s.Score);
    s.Wpm = SpeedUp(s.Wpm, ratio);
    ShowSpeed(g);
    return;
  }
  c.MoveCursor(5, 3);
  c.PutLine(s.ChoiceLine1[0]);
  c.MoveCursor(6, 3);
  c.PutLine(s.ChoiceLine2[0]);
  for (int f = 300; f >= 45; --f) c.Tone(f, 0.1f);
  ShowComprehension(g);
  s.Wpm = WrongAnswerCut(s.Wpm);
  s.SelectedBox = s.CorrectBox;
  // A leftover arrow code would make MoveSelection step off the correct box.
  s.ExtendedKeyCode = 0;
  MoveSelection(g);
  ShowSpeed(g);
}

}  // namespace rs
