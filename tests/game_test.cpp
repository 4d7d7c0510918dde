// Whole games on the virtual console: fifteen sentences played by a
// scripted player that answers in every way a child can, checked sentence
// by sentence; leaving and continuing a game; a finished game continued.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>
#include <tuple>

#include "TestSupport.h"
#include "console/NumberForm.h"
#include "game/Round.h"
#include "shell/screen/Frame.h"

namespace rs {
namespace {

using test::kMs;
using test::Outcome;
using test::VirtualGame;

// A phrase bank of three groups with phrases of different lengths.
void SmallBank(GameState& s) {
  // The lists differ in length, so a group's sentence count is the product of its three lists: 2 x
  // 3 x 2 = 12, then 2 x 2 x 3 = 12, then 2 x 2 x 2 = 8.
  test::SetPhraseBank(
      s, {{{"THE CAT", "THE BIG DOG"}, {"RUNS", "HOPS", "NAPS"}, {"IN THE SUN", "ON THE MAT"}},
          {{"MY DAD", "OUR TEACHER"}, {"READS A BOOK", "SINGS A SONG"}, {"AT HOME", "IN THE GARDEN", "ON THE BUS"}},
          {{"THE FARMER", "A LITTLE GIRL"}, {"FEEDS THE HENS", "PETS THE PONY"}, {"EVERY MORNING", "AFTER LUNCH"}}});
}

// Each value names what the player does in one sentence. OnIdle turns it into keys and Oracle into
// the expected result, so a new value needs a case in both.
enum class Plan { kDigit, kArrows, kLate, kPenalty, kNever, kWrong, kPenaltyWrong, kNoSpace };

// Halves round away from zero, which matters for speeds: 135 * 1.5 = 202.5 gives 203.
int Round(float x) { return static_cast<int>(std::lround(x)); }
int AtLeast10(int w) { return w < 10 ? 10 : w; }

// What the player expects a sentence to leave, from the speed and score
// before it: the rules of the game written out by hand.
struct Expected {
  // Speed after the sentence, already raised or cut; this is also the amount the sentence adds to
  // WpmTotal.
  int wpm;
  float score;
  bool right;
};

// T is the step count of the choice phase and answerStep the step at which the answer came; just
// the two cases that score by a computed ratio use them. Speeds are rounded to whole numbers at
// each stage, and a wrong or absent answer leaves the score alone.
Expected Oracle(Plan plan, int w, float score, std::int32_t T, std::int32_t answerStep) {
  switch (plan) {
    case Plan::kDigit:
    case Plan::kArrows:
    case Plan::kNoSpace: {  // answered in the first quarter: ratio 4
      // At 60 words per minute this gives 60 * 4 * 0.2 = 48 points. The floor of 14 takes over at
      // low speeds: at 10 the product is 8, so 14 are given.
      int points = std::max(14, Round(static_cast<float>(w) * 4.0f * 0.2f));
      return {std::min(1000, Round(static_cast<float>(w) * 1.5f)), score + static_cast<float>(points), true};
    }
    // A late right answer keeps the speed, and its ratio shrinks as the answer step nears T: T 400
    // and step 300 give 1.33, so 60 words per minute earn 16 points.
    case Plan::kLate: {
      float ratio = static_cast<float>(T) / static_cast<float>(answerStep);
      int points = std::max(14, Round(static_cast<float>(w) * ratio * 0.2f));
      return {w, score + static_cast<float>(points), true};
    }
    case Plan::kPenalty: {
      // The speed is cut before the points are worked out, so the points come from the reduced
      // speed: 100 becomes 70, and 70 * 0.2 with a ratio just under 1 rounds to 14.
      int cut = AtLeast10(Round(static_cast<float>(w) * 0.7f));
      float ratio = static_cast<float>(T) / static_cast<float>(T + 1);
      int points = std::max(14, Round(static_cast<float>(cut) * ratio * 0.2f));
      return {cut, score + static_cast<float>(points), true};
    }
    case Plan::kNever:
    case Plan::kPenaltyWrong:
      // Two cuts, each rounded and held at 10 or more on its own. Merging them into one factor of
      // 0.56 would change results: 62 goes to 43 and then 34, while 62 * 0.56 = 34.72 would give
      // 35.
      return {AtLeast10(Round(static_cast<float>(AtLeast10(Round(static_cast<float>(w) * 0.7f))) * 0.8f)), score,
              false};
    case Plan::kWrong:
      return {AtLeast10(Round(static_cast<float>(w) * 0.8f)), score, false};
  }
  // Every enumerator returns inside the switch, so this is reached only by a value outside the
  // enum.
  return {w, score, false};
}

std::string Digit(int box) { return std::string(1, static_cast<char>('1' + box)); }

// Plays one plan per sentence and checks each result afterwards. The choice phase records speed,
// score and step count; the next sentence's display, or the report after the last one, compares
// the outcome with Oracle. The idle handler holds this object's address, so the player must stay
// in place and alive for as long as the game runs.
class ScriptedPlayer {
 public:
  ScriptedPlayer(VirtualGame& vg, std::vector<Plan> plans) : vg_(vg), plans_(std::move(plans)) {
    vg_.vc.SetIdleHandler([this] { OnIdle(); });
  }
  int sentencesChecked = 0;
  int correct = 0;
  int wpmTotal = 0;

  void CheckPrevious(bool statusLine = true) {
    // Nothing is pending at the first display, or once a sentence has been checked.
    if (pending_ < 1) return;
    const GameState& s = vg_.st();
    const TextScreen& scr = vg_.vc.Screen();
    const Plan plan = plans_[static_cast<std::size_t>(pending_ - 1)];
    // Speed, score and step count are the values saved before the answer, but the answer step is
    // read from the game itself. The step checks below therefore matter: they tie that value to
    // the moment the key was sent.
    Expected e = Oracle(plan, wpmBefore_, scoreBefore_, choiceT_, s.AnswerStep);
    SCOPED_TRACE("sentence " + std::to_string(pending_));
    if (plan == Plan::kLate) {
      // About three quarters through the choice phase.
      const std::int32_t i0 = FirstStep(choiceT_);
      // With a first step of 100 and T 500 the centre is 400, so steps 370 to 430 pass.
      EXPECT_NEAR(s.AnswerStep, i0 + (choiceT_ - i0) * 3 / 4, 30);
    }
    if (plan == Plan::kPenalty) {
      // An answer in the penalty phase is recorded as one step past the choice phase, however far
      // into the penalty it came.
      EXPECT_EQ(s.AnswerStep, choiceT_ + 1);
    }
    correct += e.right;
    wpmTotal += e.wpm;
    EXPECT_EQ(s.Wpm, e.wpm);
    EXPECT_EQ(s.Score, e.score);
    EXPECT_EQ(s.CorrectAnswers, correct);
    EXPECT_EQ(s.SentencesRead, pending_);
    EXPECT_EQ(s.WpmTotal, wpmTotal);
    // The report has replaced the round screen by now, so there is no status line to read; the
    // counters above are still compared.
    if (!statusLine) {
      ++sentencesChecked;
      pending_ = 0;
      return;
    }
    // The status line.
    EXPECT_EQ(scr.RowText(23, 16, 21), "SCORE:");
    const std::string score = StandardForm(e.score);
    EXPECT_EQ(scr.RowText(23, 22, 21 + static_cast<int>(score.size())), score);
    const std::string wpm = StandardForm(static_cast<std::int16_t>(e.wpm));
    EXPECT_EQ(scr.RowText(23, 30, 33 + static_cast<int>(wpm.size())), "WPM:" + wpm);
    // The percentage is cut down, not rounded: 4 right out of 6 is 66.67 and must show as 66.
    EXPECT_EQ(scr.RowText(23, 4, 13),
              PictureForm("COMP: ###%", std::floor(static_cast<float>(correct) / static_cast<float>(pending_) * 100.0f)));
    ++sentencesChecked;
    pending_ = 0;
  }

 private:
  // Works out the phase from the screen and state, then queues the keys the plan asks for.
  // Throwing ScriptEnded at the report is what ends the run.
  void OnIdle() {
    const GameState& s = vg_.st();
    const TextScreen& scr = vg_.vc.Screen();
    if (s.FrameColour == 9) {  // the report: the game is over
      CheckPrevious(false);
      throw ScriptEnded();
    }
    const int n = s.SentenceNumber;
    const Plan plan = plans_[static_cast<std::size_t>(n - 1)];
    const bool prompt = scr.RowText(25, 5, 35) == " PRESS SPACE BAR TO KEEP GOING ";
    const bool boxes = scr.RowText(9, 3, 38) != std::string(36, ' ');
    const bool penalty = scr.At(2, 13).code == ' ' && scr.At(2, 6).foreground == 12;
    // The penalty test comes before the box test, so a penalty with the boxes still on the screen
    // is not taken for the choice phase.
    std::string phase = prompt ? (boxes ? "keepgoing" : "display") : (penalty ? "penalty" : (boxes ? "choice" : "?"));
    // The handler can be called many times in one phase. Remembering sentence number plus phase,
    // such as "4choice", makes it act once; otherwise it would queue the same keys again.
    if (!acted_.insert(std::to_string(n) + phase).second) return;

    if (phase == "display") {
      // The previous sentence is checked here because its result and the redrawn status line are
      // both in place, while this sentence has not yet changed speed or score.
      CheckPrevious();
      // The sentence on rows 5 and 6 and the full green bar.
      EXPECT_EQ(scr.RowText(5, 3, 38), s.ChoiceLine1[0]);
      EXPECT_EQ(scr.RowText(6, 3, 38), s.ChoiceLine2[0]);
      EXPECT_EQ(scr.At(2, 4), (Cell{0xDB, 2, 0}));
      // Without the space bar the display phase has to run out by itself before the boxes appear.
      if (plan != Plan::kNoSpace) vg_.vc.TypeIn(300 * kMs, " ");
    } else if (phase == "choice") {
      pending_ = n;
      // These must be saved before a key is queued, since the answer changes speed and score, and
      // by the time of the check the next sentence is on display.
      wpmBefore_ = s.Wpm;
      scoreBefore_ = s.Score;
      choiceT_ = s.StepCount;
      // Four boxes in slot order from the right one's place; box 1 highlighted.
      for (int b = 0; b < 4; ++b) {
        // The right box holds slot 0 and the following boxes slots 1 to 3, wrapping round. With
        // CorrectBox 2, boxes 0 to 3 hold slots 2, 3, 0, 1. Adding 4 is needed because % keeps the
        // minus sign: (0 - 2) % 4 is -2.
        const int slot = ((b - s.CorrectBox) % 4 + 4) % 4;
        EXPECT_EQ(scr.RowText(3 * b + 9, 3, 38), s.ChoiceLine1[slot]);
        EXPECT_EQ(scr.RowText(3 * b + 10, 3, 38), s.ChoiceLine2[slot]);
      }
      // Boxes count from 0, so box 1 is the one chosen by key 2. Its text is on rows 12 and 13,
      // between the borders on rows 11 and 14.
      EXPECT_EQ(scr.At(11, 20), (Cell{0xC4, 15, 1}));
      EXPECT_EQ(scr.At(14, 20), (Cell{0xC4, 15, 1}));
      EXPECT_EQ(scr.At(8, 20), (Cell{0xC4, 0, 4}));
      EXPECT_EQ(scr.At(20, 20), (Cell{0xC4, 0, 4}));
      EXPECT_EQ(scr.RowText(5, 3, 38), std::string(36, ' '));
      const int c = s.CorrectBox;
      switch (plan) {
        case Plan::kDigit:
        case Plan::kNoSpace:
          vg_.vc.TypeIn(1, Digit(c));
          break;
        case Plan::kWrong:
          vg_.vc.TypeIn(1, Digit((c + 1) % 4));
          break;
        case Plan::kArrows: {
          Time t = 1;
          // The highlight starts on box 1, so box 0 needs one Up, box 1 none and box 3 two Downs.
          // Each key gets a later millisecond, which keeps Enter last.
          for (int b = 1; b > c; --b) vg_.vc.TypeIn(t++ * kMs, keys::kUp);
          for (int b = 1; b < c; ++b) vg_.vc.TypeIn(t++ * kMs, keys::kDown);
          vg_.vc.TypeIn(t * kMs, keys::kEnter);
          break;
        }
        case Plan::kLate: {
          const std::int32_t i0 = FirstStep(s.StepCount);
          // A step is counted as 4 ms. With 402 steps to go, 402 * 3 / 4 is 301 in whole numbers,
          // so the key comes after 1204 - 1 = 1203 ms.
          vg_.vc.TypeIn((s.StepCount - i0) * 3 / 4 * 4 * kMs - kMs, Digit(c));
          break;
        }
        // The two penalty plans and kNever send nothing here, so the choice phase runs out and the
        // penalty phase begins.
        default:
          break;
      }
    } else if (phase == "penalty") {
      EXPECT_EQ(scr.At(2, 30), (Cell{0xDB, 12, 0}));
      if (plan == Plan::kPenalty) vg_.vc.TypeIn(500 * kMs, Digit(s.CorrectBox));
      // Adding 3 picks the box before the right one, with box 0 wrapping to 3. kNever stays silent
      // here too.
      if (plan == Plan::kPenaltyWrong) vg_.vc.TypeIn(500 * kMs, Digit((s.CorrectBox + 3) % 4));
    } else if (phase == "keepgoing") {
      // The right box highlighted, the sentence shown again.
      EXPECT_EQ(scr.At(3 * s.CorrectBox + 9, 2).background, 1);
      EXPECT_EQ(scr.RowText(5, 3, 38), s.ChoiceLine1[0]);
      vg_.vc.TypeIn(200 * kMs, " ");
    }
  }

  VirtualGame& vg_;
  std::vector<Plan> plans_;
  std::set<std::string> acted_;
  // Number of the sentence whose choice phase was seen but whose result is still unchecked; 0 when
  // there is none.
  int pending_ = 0;
  int wpmBefore_ = 0;
  float scoreBefore_ = 0.0f;
  std::int32_t choiceT_ = 0;
};

// Puts a signed-in player, a phrase bank and a drawn frame in place, so a run can begin at
// kStartRound without the menu or the sign-in.
struct SignedInGame : VirtualGame {
  SignedInGame() {
    StartUpState();
    st().PlayerName = "KIM";
    st().Grade = 2;
    SmallBank(st());
    st().FrameColour = 4;
    DrawFrame(game);
  }
};

TEST(WholeGame, FifteenSentencesAnsweredEveryWay) {
  SignedInGame vg;
  // All eight plans occur. Four of the fifteen sentences end without a right answer (two kNever,
  // one kWrong, one kPenaltyWrong), which leaves the 11 expected below.
  ScriptedPlayer player(vg, {Plan::kDigit, Plan::kArrows, Plan::kLate, Plan::kPenalty, Plan::kNever,
                             Plan::kWrong, Plan::kDigit, Plan::kLate, Plan::kNoSpace, Plan::kPenaltyWrong,
                             Plan::kArrows, Plan::kNever, Plan::kDigit, Plan::kDigit, Plan::kDigit});
  Outcome out = vg.RunFrom(Entry::kStartRound);
  EXPECT_EQ(out.kind, Outcome::kScriptEnded);
  // Guards against a run that stops early: the end of the script alone would not show that each
  // sentence was checked.
  EXPECT_EQ(player.sentencesChecked, 15);
  const GameState& s = vg.st();
  EXPECT_EQ(s.SentenceNumber, 15);
  EXPECT_EQ(s.SentencesRead, 15);
  EXPECT_EQ(s.CorrectAnswers, 11);
  EXPECT_TRUE(s.GameInProgress);
  EXPECT_EQ(s.FrameColour, 9);  // the report waits for the space bar
}

TEST(WholeGame, SameSeedSameGame) {
  auto play = [] {
    SignedInGame vg;
    // Fast answers raise the speed from 60 through 90, 135, 203, 305, 458 and 687 to the cap of
    // 1000 at the seventh sentence. Speed alone would then say little, so score, clock and sound
    // count are compared as well.
    ScriptedPlayer player(vg, std::vector<Plan>(15, Plan::kDigit));
    vg.RunFrom(Entry::kStartRound);
    return std::make_tuple(vg.st().Score, vg.st().Wpm, vg.vc.Now(), vg.vc.SoundLog().size());
  };
  EXPECT_EQ(play(), play());
}

TEST(WholeGame, MenuKeyInTheDisplayPhaseThenContinueRedrawsAndKeepsTheCounts) {
  SignedInGame vg;
  // Three sentences answered at once, Ctrl-A while the fourth is shown,
  // then choice 4 at the main menu.
  int shown = 0;
  bool left = false, continued = false;
  vg.vc.SetIdleHandler([&] {
    const GameState& s = vg.st();
    const TextScreen& scr = vg.vc.Screen();
    const bool prompt = scr.RowText(25, 5, 35) == " PRESS SPACE BAR TO KEEP GOING ";
    const bool boxes = scr.RowText(9, 3, 38) != std::string(36, ' ');
    // Frame colour 5 marks the main menu here. It is tested first so that the menu is answered
    // before the round screen's signs are looked at.
    if (s.FrameColour == 5) {
      vg.vc.TypeIn(100 * kMs, "4");
    } else if (prompt && !boxes && !left && s.SentenceNumber == 4) {
      left = true;
      vg.vc.TypeIn(100 * kMs, keys::kCtrlA);
    } else if (prompt && !boxes && left) {
      continued = true;
      throw ScriptEnded();
    } else if (prompt && !boxes && shown != s.SentenceNumber) {
      shown = s.SentenceNumber;
      vg.vc.TypeIn(100 * kMs, " ");
    } else if (!prompt && boxes && vg.vc.KeysLeft() == 0) {
      vg.vc.TypeIn(1, Digit(s.CorrectBox));
    }
  });
  Outcome out = vg.RunFrom(Entry::kStartRound);
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  ASSERT_TRUE(continued);
  // Continuing enters kPlayRound directly; passing through kStartRound would mean a new game.
  const std::vector<Entry> path = {Entry::kStartRound, Entry::kMainMenu, Entry::kPlayRound};
  EXPECT_EQ(vg.entries, path);
  const GameState& s = vg.st();
  // 48 + 72 + 108 points; 60 -> 90 -> 135 -> 203 words per minute.
  EXPECT_EQ(s.SentenceNumber, 4);
  EXPECT_EQ(s.Score, 228.0f);
  EXPECT_EQ(s.Wpm, 203);
  EXPECT_EQ(s.CorrectAnswers, 3);
  // The sentence that was left is not counted, so this stays one behind SentenceNumber.
  EXPECT_EQ(s.SentencesRead, 3);
  // The round screen drawn anew: red frame, the grid, the status line.
  const TextScreen& scr = vg.vc.Screen();
  EXPECT_EQ(scr.At(1, 2), (Cell{0xC9, 7, 4}));
  EXPECT_EQ(scr.At(8, 20), (Cell{0xC4, 0, 4}));
  EXPECT_EQ(scr.RowText(23, 16, 26), "SCORE: 228 ");
  EXPECT_EQ(scr.RowText(23, 30, 38), "WPM: 203 ");
  EXPECT_EQ(scr.RowText(5, 3, 38), s.ChoiceLine1[0]);  // a new sentence 4 is shown
}

TEST(WholeGame, ContinuingAFinishedGameStartsTheNextOneForTheSamePlayer) {
  SignedInGame vg;
  GameState& s = vg.st();
  // A game just finished: sentence 15 of 15, and the report seen.
  s.GameInProgress = true;
  s.SentenceNumber = 15;
  // Fifteen sentences read is what makes this game finished; the next test has the same sentence
  // number with 14 read, and there the last sentence is still to be played.
  s.SentencesRead = 15;
  s.CorrectAnswers = 12;
  s.WpmTotal = 1500;
  s.Wpm = 90;
  s.Score = 300.0f;
  vg.vc.Type("4");
  vg.vc.SetIdleHandler([&] {
    if (vg.vc.Screen().RowText(25, 5, 35) == " PRESS SPACE BAR TO KEEP GOING ") throw ScriptEnded();
  });
  Outcome out = vg.RunFrom(Entry::kMainMenu);
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  // Counters afresh, speed and score kept: never past fifteen.
  EXPECT_EQ(s.SentenceNumber, 1);
  EXPECT_EQ(s.SentencesRead, 0);
  EXPECT_EQ(s.CorrectAnswers, 0);
  EXPECT_EQ(s.WpmTotal, 0);
  EXPECT_EQ(s.Wpm, 90);
  EXPECT_EQ(s.Score, 300.0f);
  EXPECT_EQ(vg.vc.Screen().RowText(23, 16, 26), "SCORE: 300 ");
  // The menu's choice still leads to kPlayRound, and control passes from there to kStartRound
  // because no sentence is left.
  const std::vector<Entry> path = {Entry::kMainMenu, Entry::kPlayRound, Entry::kStartRound};
  EXPECT_EQ(vg.entries, path);
}

TEST(WholeGame, ContinuingAnInterruptedLastSentencePlaysItAndReports) {
  SignedInGame vg;
  GameState& s = vg.st();
  s.GameInProgress = true;
  s.SentenceNumber = 15;
  s.SentencesRead = 14;
  s.CorrectAnswers = 14;
  s.WpmTotal = 14 * 60;
  vg.vc.Type("4");
  vg.vc.SetIdleHandler([&] {
    const TextScreen& scr = vg.vc.Screen();
    if (s.FrameColour == 9) throw ScriptEnded();
    const bool prompt = scr.RowText(25, 5, 35) == " PRESS SPACE BAR TO KEEP GOING ";
    const bool boxes = scr.RowText(9, 3, 38) != std::string(36, ' ');
    // An empty key queue is required first, so repeated idle calls do not pile up keys. A prompt
    // without boxes is the display phase and gets a space; otherwise the right digit is sent.
    if (vg.vc.KeysLeft() == 0) vg.vc.TypeIn(1, prompt && !boxes ? " " : Digit(s.CorrectBox));
  });
  Outcome out = vg.RunFrom(Entry::kMainMenu);
  ASSERT_EQ(out.kind, Outcome::kScriptEnded);
  EXPECT_EQ(s.FrameColour, 9);  // at the report
  EXPECT_EQ(s.SentencesRead, 15);
  EXPECT_EQ(s.CorrectAnswers, 15);
  EXPECT_EQ(s.SentenceNumber, 15);
}

}  // namespace
}  // namespace rs
