#include "game/Round.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "console/Keys.h"
#include "console/NumberForm.h"
#include "game/Choices.h"
#include "game/Judge.h"
#include "game/PlayAgainMenu.h"
#include "game/SentenceBuilder.h"
#include "results/ProgressLog.h"
#include "results/Report.h"
#include "shell/screen/GameRules.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

namespace {

constexpr Time kStep = 4 * kNanosPerMilli;

[[noreturn]] void ToMenu() { GoTo(Entry::kMainMenu); }
[[noreturn]] void ToWayOut() { GoTo(Entry::kLeaveProgram); }

// Words (a real) at the speed, times the steps of a minute.
std::int32_t StepsFor(float words, Int16 wpm, float stepsPerMinute) {
  return RoundHalfAway(words / static_cast<float>(wpm) * stepsPerMinute);
}

// The steps of one timed phase, from FirstStep(T) to T, 4 ms each against
// absolute deadlines: step k of the phase starts at the phase's start plus
// k × 4 ms, plus whatever time foreground sounds made the program wait.
// Between steps at which nothing is due (no bar cell to erase, no key) the
// program sleeps until the next one that is, or until a key arrives, and
// then carries on exactly as step-by-step polling would.
class Phase {
 public:
  // The phase's time starts once its first picture is on the screen: a
  // front end that takes a while to draw a whole new screen (a window's
  // sentence) would otherwise show the phase that much shorter.
  Phase(Game& g, std::int32_t first, std::int32_t last)
      : g_(g), first_(first), last_(last), start_(Shown(g)), soundBase_(g.con.SoundWaitedTotal()) {}

  static Time Shown(Game& g) {
    g.con.Present();
    return g.con.Now();
  }

  Time Deadline(std::int32_t step) const {
    return start_ + static_cast<Time>(step - first_) * kStep + (g_.con.SoundWaitedTotal() - soundBase_);
  }

  // Given that step `done` has run and `nextDue` is the next step at which
  // something happens by itself, waits and returns the step to run next;
  // last + 1 when the phase is over (its last step's time has passed).
  std::int32_t Next(std::int32_t done, std::int32_t nextDue) {
    Console& c = g_.con;
    if (nextDue > last_ + 1) nextDue = last_ + 1;
    std::int32_t step = nextDue;
    if (c.KeyWaiting() || c.WaitForKeyUntil(Deadline(nextDue))) {
      // A key is waiting: it is read by the first step that starts now or later.
      const Time now = c.Now();
      std::int32_t k = done + 1;
      while (k < nextDue && Deadline(k) < now) ++k;
      step = k;
    }
    c.WaitUntil(Deadline(step));
    return step;
  }

 private:
  Game& g_;
  std::int32_t first_;
  std::int32_t last_;
  Time start_;
  Time soundBase_;
};

void DrawTimeBar(Game& g) {
  Console& c = g.con;
  c.MoveCursor(2, 4);
  c.SetColour(2, 0);
  c.PutText(std::string(32, glyph::kFullBlock));
  c.SetColour(7, 0);
}

void EraseBarCells(Game& g, int column, int clickFrequency) {
  g.con.MoveCursor(2, column);
  g.con.PutText("  ");
  g.con.Tone(clickFrequency, 0.016f);
}

// The green bar's next change after step i, with the erase column at C.
std::int32_t NextBarStep(std::int32_t i, std::int32_t T, int C) {
  std::int32_t j = i + 1;
  while (j <= T && BarEdge(j, T) >= C) ++j;
  return j;
}

std::int32_t NextPenaltyStep(std::int32_t i, std::int32_t T, int C) {
  std::int32_t j = i + 1;
  while (j <= T && PenaltyEdge(j, T) <= C) ++j;
  return j;
}

int BarClick(const GameState& s) { return 100 * s.SentenceNumber + 1300; }
int PenaltyClick(const GameState& s) { return 100 * s.SentenceNumber + 600; }

}  // namespace

void DisplayPhase(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  const std::int32_t T = StepsFor(s.ChoiceWords[0], s.Wpm, static_cast<float>(kStepsPerMinute));
  s.StepCount = T;
  DrawTimeBar(g);
  ShowKeepGoingPrompt(g);
  int C = 36;
  const std::int32_t i0 = FirstStep(T);
  Phase phase(g, i0, T);
  std::int32_t i = i0;
  while (i <= T) {
    DrainKeys(g);
    if (s.MenuKeyPressed) ToMenu();
    if (s.QuitKeyPressed) ToWayOut();
    if (s.KeyCode == keys::kSpace.Code()) break;
    const int edge = BarEdge(i, T);
    if (edge < C) {
      C = edge;
      EraseBarCells(g, C, BarClick(s));
    }
    i = phase.Next(i, NextBarStep(i, T, C));
  }
  c.MoveCursor(2, 3);
  c.PutText(std::string(35, ' '));
  s.FrameColour = 4;
  RedrawBottomLine(g);
}

namespace {

// One step's key of the choice and penalty phases; true when it answers.
bool ChoiceKey(Game& g) {
  GameState& s = g.st;
  PollKeyOnce(g);
  if (s.ExtendedKeyCode != 0 || (s.KeyCode >= keys::kDigit1.Code() && s.KeyCode <= keys::kDigit4.Code()))
    MoveSelection(g);
  if (s.KeyCode == keys::kEnter.Code()) return true;
  if (s.QuitKeyPressed) ToWayOut();
  if (s.MenuKeyPressed) ToMenu();
  return false;
}

}  // namespace

bool ChoicePhase(Game& g) {
  GameState& s = g.st;
  DrawTimeBar(g);
  const float words = s.ChoiceWords[0] + s.ChoiceWords[1] + s.ChoiceWords[2] + s.ChoiceWords[3];
  const std::int32_t T = StepsFor(words, s.Wpm, 15700.0f);
  s.StepCount = T;
  int C = 36;
  const std::int32_t i0 = FirstStep(T);
  Phase phase(g, i0, T);
  s.AnswerStep = i0;
  while (s.AnswerStep <= T) {
    const int edge = BarEdge(s.AnswerStep, T);
    if (edge < C) {
      C = edge;
      EraseBarCells(g, C, BarClick(s));
    }
    if (ChoiceKey(g)) return true;
    s.AnswerStep = phase.Next(s.AnswerStep, NextBarStep(s.AnswerStep, T, C));
  }
  s.AnswerStep = T + 1;
  return false;
}

namespace {

// The red bar's one more chance; true when an answer came in it.
bool PenaltyPhase(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  c.MoveCursor(2, 5);
  c.SetColour(12, 0);
  c.PutLine(std::string(31, glyph::kFullBlock));
  c.SetColour(7, 0);
  s.Wpm = PenaltyCut(s.Wpm);
  c.MoveCursor(23, 30);
  c.PutText("WPM:");
  c.PutNumber(s.Wpm);
  c.MoveCursor(2, 13);
  c.PutText(" WPM PENALTY ");
  const std::int32_t T = s.StepCount;
  const std::int32_t i0 = FirstStep(T);
  int C = 4;
  Phase phase(g, i0, T);
  std::int32_t i = i0;
  while (i <= T) {
    const int edge = PenaltyEdge(i, T);
    if (edge > C) {
      C = edge;
      EraseBarCells(g, C, PenaltyClick(s));
    }
    if (ChoiceKey(g)) return true;
    i = phase.Next(i, NextPenaltyStep(i, T, C));
  }
  return false;
}

// The sentence just answered wrongly (or not in time: nothing chosen), for
// the log of missed sentences. The box chosen shows the slot that many
// boxes after the shown sentence's.
void KeepMissedSentence(GameState& s, bool answered) {
  MissedSentence m;
  m.Number = s.SentenceNumber;
  m.Shown = s.ChoiceSentence[0];
  if (answered) m.Chosen = s.ChoiceSentence[static_cast<std::size_t>((s.SelectedBox - s.CorrectBox + 4) % 4)];
  s.MissedSentences.push_back(std::move(m));
}

void PlaySentence(Game& g) {
  GameState& s = g.st;
  DrainKeys(g);
  if (s.QuitKeyPressed) ToWayOut();
  if (s.MenuKeyPressed) ToMenu();
  // A sentence played again (the game left for the menu in its middle and
  // went on) counts as it is answered now.
  std::erase_if(s.MissedSentences, [&](const MissedSentence& m) { return m.Number >= s.SentenceNumber; });
  if (s.SentenceNumber == 1) s.FirstShownAt = g.con.Now();
  MakeShownSentence(g);
  DisplayPhase(g);
  ShowChoices(g);
  bool answered = ChoicePhase(g);
  if (!answered) {
    answered = PenaltyPhase(g);
    if (!answered) s.AnswerWrong = true;
  }
  s.LastAnswerAt = g.con.Now();
  if (answered) ConfirmChoice(g);
  if (s.AnswerWrong) KeepMissedSentence(s, answered);
  JudgeAnswer(g);
  if (s.AnswerWrong) {
    ShowKeepGoingPrompt(g);
    WaitForSpace(g);
    if (s.QuitKeyPressed) ToWayOut();
    if (s.MenuKeyPressed) ToMenu();
    s.FrameColour = 4;
    RedrawBottomLine(g);
  }
  ClearChoices(g);
  s.SentencesRead = static_cast<Int16>(s.SentencesRead + 1);
  s.WpmTotal = static_cast<Int16>(s.WpmTotal + s.Wpm);
}

}  // namespace

std::int32_t FirstStep(std::int32_t stepCount) {
  return RoundHalfAway(static_cast<float>(stepCount) * 0.10810811f);
}

int BarEdge(std::int32_t i, std::int32_t stepCount) {
  const float q = static_cast<float>(i) / static_cast<float>(stepCount);
  return 40 - static_cast<int>(std::floor(q * 37.0f));
}

int PenaltyEdge(std::int32_t i, std::int32_t stepCount) {
  const float q = static_cast<float>(i) / static_cast<float>(stepCount);
  return static_cast<int>(std::floor(q * 37.0f));
}

void StartRound(Game& g) {
  GameState& s = g.st;
  DrawChoiceGrid(g);
  s.SentenceNumber = 1;
  s.StartWpm = s.Wpm;
  ShowStatus(g);
  s.WpmTotal = 0;
  s.SentencesRead = 0;
  s.CorrectAnswers = 0;
  s.MissedSentences.clear();
  PlayRound(g);
}

void PlayRound(Game& g) {
  GameState& s = g.st;
  // A game already played to its end goes on as the next game of the same
  // player, as playing again does: the counts start afresh.
  if (s.GameInProgress && s.SentencesRead >= kSentencesPerGame) {
    s.SentencesRead = 0;
    GoTo(Entry::kStartRound);
  }
  s.GameInProgress = true;
  for (; s.SentenceNumber <= kSentencesPerGame; s.SentenceNumber = static_cast<Int16>(s.SentenceNumber + 1)) PlaySentence(g);
  s.SentenceNumber = kSentencesPerGame;
  // The fifteenth sentence is judged and counted: the game goes into the
  // log before the report, so that leaving from the report loses nothing.
  LogFinishedGame(g);
  ShowReport(g);
  if (s.QuitKeyPressed) ToWayOut();
  if (s.MenuKeyPressed) ToMenu();
  PlayAgainMenu(g);
}

}  // namespace rs
