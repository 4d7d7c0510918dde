// The reading round: its numbers (steps, bars, points, speed), the timing
// of its phases on the virtual clock, its keys, and a whole game of
// fifteen sentences played by scripted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "game/Choices.h"
#include "game/Judge.h"
#include "game/Round.h"
#include "shell/screen/Frame.h"

namespace rs {
namespace {

using test::CountTones;
using test::kMs;
using test::Outcome;
using test::VirtualGame;

// ---------------------------------------------------------------- numbers

TEST(RoundNumbers, PenaltyCuts) {
  const std::pair<int, int> cases[] = {{60, 42}, {15, 11}, {25, 18}, {14, 10}, {13, 10}, {10, 10}, {1000, 700}};
  for (auto [from, to] : cases) EXPECT_EQ(PenaltyCut(static_cast<Int16>(from)), to) << from;
}

TEST(RoundNumbers, WrongAnswerCuts) {
  const std::pair<int, int> cases[] = {{60, 48}, {15, 12}, {12, 10}, {11, 10}, {10, 10}};
  for (auto [from, to] : cases) EXPECT_EQ(WrongAnswerCut(static_cast<Int16>(from)), to) << from;
}

TEST(RoundNumbers, SpeedUps) {
  struct Case {
    int wpm;
    float ratio;
    int result;
  };
  const Case cases[] = {{15, 2.0f, 17},  {45, 2.0f, 50},   {61, 4.0f, 92},   {62, 3.0f, 78},
                        {667, 4.0f, 1000}, {800, 3.0f, 1000}, {60, 1.99f, 60}, {60, 3.99f, 75},
                        {60, 0.99f, 60}};
  for (const auto& c : cases) EXPECT_EQ(SpeedUp(static_cast<Int16>(c.wpm), c.ratio), c.result) << c.wpm;
}

TEST(RoundNumbers, AnswerRatioAndPoints) {
  EXPECT_EQ(AnswerRatio(1000, 100), 4.0f);  // capped
  EXPECT_EQ(AnswerRatio(1200, 400), 3.0f);
  EXPECT_EQ(AnswerRatio(1200, 600), 2.0f);
  EXPECT_EQ(Points(60, 4.0f), 48);
  EXPECT_EQ(Points(42, AnswerRatio(1000, 1001)), 14);  // the floor
  EXPECT_EQ(Points(100, 1.0f), 20);
}

TEST(RoundNumbers, ComprehensionIsTruncated) {
  EXPECT_EQ(Comprehension(1, 3), 33);
  EXPECT_EQ(Comprehension(2, 3), 66);
  EXPECT_EQ(Comprehension(14, 15), 93);
  EXPECT_EQ(Comprehension(7, 10), 70);
  EXPECT_EQ(Comprehension(15, 15), 100);
}

TEST(RoundNumbers, StepsAndBar) {
  EXPECT_EQ(FirstStep(2500), 270);
  EXPECT_EQ(BarEdge(337, 2500), 36);
  EXPECT_EQ(BarEdge(338, 2500), 35);  // the first cell goes at step 338
  EXPECT_EQ(BarEdge(2500, 2500), 3);
  int erasures = 0, c = 36;
  for (int i = 270; i <= 2500; ++i)
    if (BarEdge(i, 2500) < c) c = BarEdge(i, 2500), ++erasures;
  EXPECT_EQ(erasures, 33);
  // 3 words at 1000 wpm: 45 steps, 41 of them run.
  const std::int32_t t = RoundHalfAway(3.0f / 1000.0f * 15000.0f);
  EXPECT_EQ(t, 45);
  EXPECT_EQ(t - FirstStep(t) + 1, 41);
  EXPECT_EQ(PenaltyEdge(2500, 2500), 37);
}

// ------------------------------------------------------------- fixtures

// One group whose every sentence is `length` characters long.
void EvenBank(GameState& s, int length) {
  const int rest = length - 6;  // a noun of 3, two blanks and the full stop
  const int verbLen = rest / 2, prepLen = rest - verbLen;
  s.PlayerName = "ANN";
  s.GroupCount = 1;
  s.GroupStart[0] = 1;
  s.NounCount[0] = 3;
  s.VerbCount[0] = 3;
  s.PrepCount[0] = 3;
  s.Phrases[1] = "ANN";
  s.Phrases[2] = "BOB";
  s.Phrases[3] = "SUE";
  for (int k = 0; k < 3; ++k) {
    s.Phrases[4 + k] = std::string(1, static_cast<char>('A' + k)) + std::string(static_cast<std::size_t>(verbLen - 1), 'V');
    s.Phrases[7 + k] = std::string(1, static_cast<char>('A' + k)) + std::string(static_cast<std::size_t>(prepLen - 1), 'P');
  }
}

// A game on the virtual console with the round's screen ready.
struct RoundGame : VirtualGame {
  explicit RoundGame(int sentenceLength = 60) {
    StartUpState();
    EvenBank(st(), sentenceLength);
    st().FrameColour = 4;
    DrawFrame(game);
    vc.ClearSoundLog();
  }
  // Requests of one frequency; `start` set to when the program made them
  // (in background mode they sound after the frame's sweep).
  std::vector<SoundRequest> Clicks(int frequency) const {
    std::vector<SoundRequest> out;
    for (auto r : vc.SoundLog())
      if (r.frequency == frequency) {
        r.start = r.requested;
        out.push_back(r);
      }
    return out;
  }
};

TEST(RoundTiming, DisplayChoiceAndPenaltyPhasesRunTheirStepsOnTime) {
  RoundGame rg;  // every sentence 60 characters: 10 words
  Outcome out = rg.RunFrom(Entry::kStartRound);
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);  // the keep-going wait after no answer
  const GameState& s = rg.st();
  // Display phase: T 2500, steps 270..2500, 33 cells at 1400 Hz; the first
  // at step 338 (272 ms), the last at step 2500 (8.920 s).
  auto clicks = rg.Clicks(1400);
  ASSERT_GE(clicks.size(), 33u);
  EXPECT_EQ(clicks[0].start, (338 - 270) * 4 * kMs);
  EXPECT_EQ(clicks[32].start, (2500 - 270) * 4 * kMs);
  EXPECT_EQ(clicks[0].units, 1);
  // Choice phase: 40 words at 60 wpm -> T = round(40/60*15700) = 10467,
  // i0 = 1132; it starts when the display phase's 2231 steps are over.
  EXPECT_EQ(s.StepCount, 10467);
  const Time choiceStart = 2231 * 4 * kMs;
  const std::int32_t T = 10467, i0 = 1132;
  std::vector<SoundRequest> choiceClicks(clicks.begin() + 33, clicks.end());
  ASSERT_EQ(choiceClicks.size(), 33u);
  std::int32_t firstStep = i0;
  while (BarEdge(firstStep, T) >= 36) ++firstStep;
  EXPECT_EQ(choiceClicks[0].start, choiceStart + (firstStep - i0) * 4 * kMs);
  EXPECT_EQ(choiceClicks[32].start, choiceStart + (T - i0) * 4 * kMs);
  // Penalty phase: the same steps again, the bar going from the left at
  // 700 Hz; it starts when the choice phase's steps are over.
  const Time penaltyStart = choiceStart + (T - i0 + 1) * 4 * kMs;
  auto penalty = rg.Clicks(700);
  ASSERT_EQ(penalty.size(), 33u);
  EXPECT_EQ(penalty.back().start, penaltyStart + (T - i0) * 4 * kMs);
  // The cut speed stands on the status line; the answer counts as wrong.
  EXPECT_TRUE(s.AnswerWrong);
  EXPECT_EQ(s.Wpm, 34);  // 60 -> 42 (penalty) -> 34 (wrong answer)
  EXPECT_EQ(rg.vc.Screen().RowText(23, 30, 37), "WPM: 34 ");
  EXPECT_EQ(s.AnswerStep, T + 1);
  // The falling tone: 256 tones from 300 Hz down to 45 Hz.
  int falling = 0;
  for (const auto& r : rg.vc.SoundLog()) falling += r.units == 3 && r.frequency >= 45 && r.frequency <= 300;
  EXPECT_EQ(falling, 256);
  EXPECT_EQ(rg.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
  // The penalty bar's last step wrote at columns 37 and 38; the label is gone.
  EXPECT_EQ(rg.vc.Screen().RowText(2, 5, 38), std::string(34, ' '));
}

TEST(RoundTiming, PenaltyBarAndLabelAreDrawnRed) {
  RoundGame rg;
  Outcome out = rg.Run([&] {
    rg.vc.SetIdleHandler([&] {
      if (rg.vc.Screen().RowText(2, 13, 25) == " WPM PENALTY ") throw ScriptEnded();
    });
    StartRound(rg.game);
  });
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  const TextScreen& scr = rg.vc.Screen();
  EXPECT_EQ(scr.At(2, 5), (Cell{0xDB, 12, 0}));
  EXPECT_EQ(scr.At(2, 35), (Cell{0xDB, 12, 0}));
  EXPECT_EQ(scr.At(2, 13), (Cell{' ', 7, 0}));
  EXPECT_EQ(rg.st().Wpm, 42);
  EXPECT_EQ(scr.RowText(23, 30, 37), "WPM: 42 ");
}

TEST(RoundKeys, SpaceEndsTheDisplayPhaseAtTheNextStep) {
  RoundGame rg;
  rg.vc.Type(" ", 1000 * kMs + 1);  // read at the first step after 1 s: step 270 + 251
  Outcome out = rg.Run([&] {
    rg.vc.SetIdleHandler([&] {
      if (rg.vc.Screen().At(9, 3).code != ' ') throw ScriptEnded();  // the boxes are filled
    });
    StartRound(rg.game);
  });
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(rg.vc.Now(), 251 * 4 * kMs);
  // The prompt is gone and the drain click sounded.
  EXPECT_EQ(rg.vc.Screen().At(25, 10).code, 0xCD);
  EXPECT_EQ(CountTones(rg.vc.SoundLog(), 2500), 1);
}

TEST(RoundKeys, OtherKeysInTheDisplayPhaseAreDroppedThere) {
  RoundGame rg;
  rg.vc.Type("1", 500 * kMs);
  rg.vc.TypeAt(900 * kMs, " ");
  rg.vc.TypeAt(900 * kMs, "X");  // a space followed by another key in one read
  Outcome out = rg.Run([&] {
    rg.vc.SetIdleHandler([&] {
      if (rg.vc.Screen().At(2, 4).foreground == 12) throw ScriptEnded();  // penalty phase
    });
    StartRound(rg.game);
  });
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  // Neither the "1" nor the space ended anything: the display phase ran
  // out, and the choice phase got no answer.
  EXPECT_EQ(CountTones(rg.vc.SoundLog(), 2500), 3);
  EXPECT_EQ(CountTones(rg.vc.SoundLog(), 2000), 0);
  EXPECT_EQ(rg.st().AnswerStep, 10468);
}

// Plays the first sentence up to the choice phase; then the keys that
// `answer` picks (knowing the right box) are typed `delay` after the boxes
// appear, 1 ms apart.
using AnswerKeys = std::function<std::vector<std::string>(const GameState&)>;

struct AnswerRun {
  RoundGame rg;
  Outcome out;
  std::int32_t choiceSteps = 0;
  Time boxesShown = 0;
  AnswerRun(const AnswerKeys& answer, Time delay) {
    bool typed = false;
    rg.vc.Type(" ", 100 * kMs);
    out = rg.Run([&] {
      rg.vc.SetIdleHandler([&] {
        if (!typed && rg.vc.Screen().At(9, 3).code != ' ') {
          typed = true;
          choiceSteps = rg.st().StepCount;
          boxesShown = rg.vc.Now();
          auto keysToType = answer(rg.st());
          for (std::size_t k = 0; k < keysToType.size(); ++k)
            rg.vc.TypeIn(delay + static_cast<Time>(k) * kMs, keysToType[k]);
        } else if (typed) {
          throw ScriptEnded();  // the next wait: keep going, or the next sentence
        }
      });
      StartRound(rg.game);
    });
  }
};

std::string Digit(int box) { return std::string(1, static_cast<char>('1' + box)); }

TEST(RoundKeys, DigitAnswersAtOnceWithItsBox) {
  AnswerRun right([](const GameState& s) { return std::vector<std::string>{Digit(s.CorrectBox)}; }, 1);
  const GameState& r = right.rg.st();
  EXPECT_FALSE(r.AnswerWrong);
  EXPECT_EQ(r.AnswerStep, FirstStep(right.choiceSteps) + 1);
  EXPECT_EQ(r.Score, 48.0f);  // ratio 4 at 60 wpm
  EXPECT_EQ(r.Wpm, 90);
  EXPECT_EQ(r.CorrectAnswers, 1);
  EXPECT_EQ(right.rg.vc.Screen().RowText(23, 4, 13), "COMP: 100%");
  EXPECT_EQ(right.rg.vc.Screen().RowText(23, 16, 25), "SCORE: 48 ");
  EXPECT_EQ(right.rg.vc.Screen().RowText(23, 30, 37), "WPM: 90 ");

  AnswerRun wrong([](const GameState& s) { return std::vector<std::string>{Digit((s.CorrectBox + 2) % 4)}; }, 1);
  const GameState& w = wrong.rg.st();
  EXPECT_TRUE(w.AnswerWrong);
  EXPECT_EQ(w.Wpm, 48);
  EXPECT_EQ(w.Score, 0.0f);
  EXPECT_EQ(wrong.rg.vc.Screen().RowText(23, 4, 13), "COMP:   0%");
  // The right box is highlighted, the shown sentence back on rows 5 and 6.
  const int top = 3 * w.CorrectBox + 8;
  EXPECT_EQ(wrong.rg.vc.Screen().At(top, 20), (Cell{0xC4, 15, 1}));
  EXPECT_EQ(wrong.rg.vc.Screen().RowText(5, 3, 38), w.ChoiceLine1[0]);
  EXPECT_EQ(wrong.rg.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
}

TEST(RoundKeys, ArrowsMoveTheHighlightAndEnterAnswers) {
  // Up twice (the second refused at box 0), then down to the right box.
  AnswerRun run(
      [](const GameState& s) {
        std::vector<std::string> k = {keys::kUp, keys::kUp, keys::kLeft, keys::kF1};
        for (int b = 0; b < s.CorrectBox; ++b) k.push_back(keys::kDown);
        k.push_back(keys::kEnter);
        return k;
      },
      1);
  const GameState& s = run.rg.st();
  EXPECT_FALSE(s.AnswerWrong);
  EXPECT_EQ(s.SelectedBox, s.CorrectBox);
  // Every arrow key read in the choice phase clicks.
  EXPECT_EQ(CountTones(run.rg.vc.SoundLog(), 2000), 5 + s.CorrectBox);
}

TEST(RoundKeys, DownAtTheLastBoxAndUpAtTheFirstChangeNothing) {
  VirtualGame vg;
  vg.StartUpState();
  GameState& s = vg.st();
  DrawChoiceGrid(vg.game);
  s.SelectedBox = s.PreviousBox = 3;
  s.ExtendedKeyCode = 80;
  vg.vc.ClearSoundLog();
  int writes = 0;
  vg.vc.console().SetWriteWatcher([&](int, int, std::string_view) { ++writes; });
  MoveSelection(vg.game);
  EXPECT_EQ(s.SelectedBox, 3);
  s.SelectedBox = s.PreviousBox = 0;
  s.ExtendedKeyCode = 72;
  MoveSelection(vg.game);
  EXPECT_EQ(s.SelectedBox, 0);
  EXPECT_EQ(writes, 0);  // nothing redrawn
  // A digit picks its box even when it is highlighted already, and confirms.
  s.ExtendedKeyCode = 0;
  s.KeyCode = '1';
  MoveSelection(vg.game);
  EXPECT_EQ(s.KeyCode, 13);
  EXPECT_EQ(s.SelectedBox, 0);
  EXPECT_GT(writes, 0);
}

TEST(RoundKeys, EnterAtOnceAnswersWithBox1) {
  AnswerRun run([](const GameState&) { return std::vector<std::string>{keys::kEnter}; }, 1);
  EXPECT_EQ(run.rg.st().AnswerWrong, run.rg.st().CorrectBox != 1);
  EXPECT_EQ(run.rg.st().SelectedBox, run.rg.st().CorrectBox);  // after judging
}

TEST(RoundKeys, AnswerInThePenaltyPhaseIsJudgedAfterTheCut) {
  // The choice phase of 10467 steps runs 9336 of them (37.344 s); answer
  // 1 s into the penalty phase.
  AnswerRun run([](const GameState& s) { return std::vector<std::string>{Digit(s.CorrectBox)}; },
                (10467 - 1132 + 1) * 4 * kMs + 1000 * kMs);
  const GameState& s = run.rg.st();
  EXPECT_FALSE(s.AnswerWrong);
  EXPECT_EQ(s.AnswerStep, 10468);
  EXPECT_EQ(s.Score, 14.0f);  // 42 wpm after the cut, ratio just below 1: the floor
  EXPECT_EQ(s.Wpm, 42);
}

TEST(RoundKeys, LateAnswerEarnsLessAndKeepsTheSpeed) {
  // 3/4 of the way through the choice phase: AnswerStep about 8133.
  const std::int32_t T = 10467, i0 = 1132;
  const std::int32_t step = i0 + (T - i0) * 3 / 4;
  AnswerRun run([](const GameState& s) { return std::vector<std::string>{Digit(s.CorrectBox)}; },
                (step - i0) * 4 * kMs - kMs);
  const GameState& s = run.rg.st();
  EXPECT_EQ(s.AnswerStep, step);
  const float ratio = static_cast<float>(T) / static_cast<float>(step);  // 1.287
  EXPECT_EQ(s.Score, static_cast<float>(std::lround(60.0f * ratio * 0.2f)));  // 15
  EXPECT_EQ(s.Wpm, 60);
}

TEST(RoundKeys, CtrlCInTheChoicePhaseReachesTheWayOut) {
  AnswerRun run([](const GameState&) { return std::vector<std::string>{keys::kCtrlC}; }, 50 * kMs);
  ASSERT_EQ(run.out.kind, Outcome::kTransfer);
  EXPECT_EQ(run.out.to, Entry::kLeaveProgram);
}

// A screen that cannot be seen for a while (a terminal made too small, a
// minimised window) stops the game's time: the phases resume where they
// stood, and the answer is judged as if the hidden time had not passed.
struct HiddenRun {
  RoundGame rg;
  Outcome out;
  std::int32_t bar1400 = 0;
  // `hideDisplay` hides the screen 2 s into the display phase for that
  // long; `hideChoice` hides it 1 s after the boxes appear for that long,
  // with a wrong digit typed meanwhile. The right digit comes 3 s of game
  // time after the boxes.
  HiddenRun(Time hideDisplay, Time hideChoice) {
    if (hideDisplay > 0) rg.vc.HideScreen(2000 * kMs, 2000 * kMs + hideDisplay);
    bool typed = false;
    out = rg.Run([&] {
      rg.vc.SetIdleHandler([&] {
        if (!typed && rg.vc.Screen().At(9, 3).code != ' ') {
          typed = true;
          const Time now = rg.vc.Now();
          if (hideChoice > 0) {
            rg.vc.HideScreen(now + 1000 * kMs, now + 1000 * kMs + hideChoice);
            rg.vc.TypeAt(now + 1500 * kMs, Digit((rg.st().CorrectBox + 1) % 4));
          }
          rg.vc.TypeAt(now + 3000 * kMs + hideChoice, Digit(rg.st().CorrectBox));
        } else if (typed) {
          throw ScriptEnded();
        }
      });
      StartRound(rg.game);
    });
    bar1400 = CountTones(rg.vc.SoundLog(), 1400);
  }
};

TEST(RoundHidden, TimeStandsStillWhileTheScreenIsHidden) {
  HiddenRun seen(0, 0);
  ASSERT_EQ(seen.out.kind, Outcome::kScriptEnded);
  ASSERT_FALSE(seen.rg.st().AnswerWrong);
  const std::pair<Time, Time> hides[] = {{40'000 * kMs, 0}, {0, 25'000 * kMs}, {7 * kMs, 90'000 * kMs}};
  for (auto [display, choice] : hides) {
    HiddenRun hidden(display, choice);
    ASSERT_EQ(hidden.out.kind, Outcome::kScriptEnded);
    const GameState& h = hidden.rg.st();
    EXPECT_FALSE(h.AnswerWrong) << display << " " << choice;  // the digit typed while hidden was lost
    EXPECT_EQ(h.AnswerStep, seen.rg.st().AnswerStep);
    EXPECT_EQ(h.StepCount, seen.rg.st().StepCount);
    EXPECT_EQ(h.Score, seen.rg.st().Score);  // the same answer ratio
    EXPECT_EQ(h.Wpm, seen.rg.st().Wpm);
    EXPECT_EQ(hidden.bar1400, seen.bar1400);
    EXPECT_EQ(hidden.rg.vc.Now(), seen.rg.vc.Now() + display + choice);
  }
}

TEST(RoundKeys, StepCountsForAVeryShortSentenceAtTopSpeed) {
  RoundGame rg(18);  // 3 words
  rg.st().Wpm = 1000;
  Outcome out = rg.Run([&] {
    rg.vc.SetIdleHandler([&] {
      if (rg.vc.Screen().At(9, 3).code != ' ') throw ScriptEnded();
    });
    StartRound(rg.game);
  });
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  // Display: 45 steps from 5; the bar loses a cell almost every step.
  auto clicks = rg.Clicks(1400);
  EXPECT_EQ(clicks.size(), 33u);
  EXPECT_EQ(rg.vc.Now(), 41 * 4 * kMs);
}

// ------------------------------------------------------- count-up

// Every value the judge writes at the score's place, in order.
std::vector<std::string> CountUpValues(float previous, Int16 wpm, std::int32_t steps, std::int32_t answer) {
  VirtualGame vg;
  vg.StartUpState();
  GameState& s = vg.st();
  s.Score = previous;
  s.Wpm = wpm;
  s.StepCount = steps;
  s.AnswerStep = answer;
  s.AnswerWrong = false;
  s.SentenceNumber = 1;
  std::vector<std::string> shown;
  vg.vc.console().SetWriteWatcher([&](int row, int column, std::string_view text) {
    if (row == 23 && column == 22) shown.emplace_back(text);
  });
  JudgeAnswer(vg.game);
  return shown;
}

TEST(CountUp, FourteenPoints) {
  auto shown = CountUpValues(100.0f, 42, 1000, 1001);
  const std::vector<std::string> expected = {" 100 ", " 102 ", " 104 ", " 106 ", " 108 ",
                                             " 110 ", " 112 ", " 114 ", " 114 "};
  EXPECT_EQ(shown, expected);
}

TEST(CountUp, FortyEightPoints) {
  auto shown = CountUpValues(0.0f, 60, 1000, 100);
  std::vector<std::string> expected;
  for (int base : {0, 15, 30})
    for (int v = base; v <= base + 14; v += 2) expected.push_back(StandardForm(static_cast<float>(v)));
  expected.push_back(" 47 ");
  expected.push_back(" 49 ");
  expected.push_back(" 48 ");
  EXPECT_EQ(shown, expected);
}

TEST(CountUp, TicksArePacedInForeground) {
  VirtualGame vg;
  vg.StartUpState();
  GameState& s = vg.st();
  s.Wpm = 60;
  s.StepCount = 1000;
  s.AnswerStep = 100;
  s.SentenceNumber = 1;
  JudgeAnswer(vg.game);
  // 48 points: 3 block starts (background) and 7 + 7 + 7 + 2 ticks, each
  // waiting for the sound before it: the judge took their time.
  EXPECT_EQ(CountTones(vg.vc.SoundLog(), 78), 3);
  EXPECT_EQ(CountTones(vg.vc.SoundLog(), 65), 23);
  EXPECT_GT(vg.vc.Now(), 22 * UnitsToNanos(46));
  EXPECT_TRUE(vg.vc.console().Sound().Foreground());
}

}  // namespace
}  // namespace rs
