#pragma once
// The one record of everything that more than one screen reads or writes.
// It lives for the whole run; screens hand their results on through it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Time.h"
#include "console/Values.h"

namespace rs {

constexpr int kMaxPhrases = 300;
constexpr int kMaxGroups = 11;
constexpr int kGrades = 6;
constexpr int kHighSlots = 5;

struct HighScoreTable {
  // Indexed [grade 1..6][slot 0..4]; slot 0 is the lowest, 4 the best.
  std::array<std::array<Text, kHighSlots>, kGrades + 1> HighName{};
  std::array<std::array<float, kHighSlots>, kGrades + 1> HighScore{};
};

// A sentence of the current game answered wrongly or not in time.
struct MissedSentence {
  Int16 Number = 0;  // 1 to 15
  Text Shown;        // the sentence as it was shown
  Text Chosen;       // the sentence chosen; empty when the time ran out
};

struct GameState {
  // Player.
  Text PlayerName;
  Int16 Grade = 0;

  // Speed and score.
  Int16 Wpm = 0;
  Int16 StartWpm = 0;  // the speed at the start of the current game
  float Score = 0.0f;
  float PreviousScore = 0.0f;

  // Game progress.
  Int16 SentenceNumber = 0;
  Int16 SentencesRead = 0;
  Int16 WpmTotal = 0;
  Int16 CorrectAnswers = 0;
  bool GameInProgress = false;
  Int16 MenuChoice = 0;

  // Timed phases and the answer. The step counts pass 32767 at low speeds.
  std::int32_t StepCount = 0;
  std::int32_t AnswerStep = 0;
  bool AnswerWrong = false;
  Int16 CorrectBox = 0;
  Int16 SelectedBox = 0;
  Int16 PreviousBox = 0;
  Int16 BoxTopRow = 0;
  Int16 BoxForeground = 0;
  Int16 BoxBackground = 0;

  // Keyboard.
  Text KeyString;
  Int16 KeyCode = 0;
  Int16 ExtendedKeyCode = 0;
  bool MenuKeyPressed = false;
  bool QuitKeyPressed = false;

  // Screen.
  Int16 FrameColour = 0;
  Text BlankLine;

  // Phrase bank: Phrases(1..300), groups 0..10.
  std::array<Text, kMaxPhrases + 1> Phrases{};
  Int16 GroupCount = 0;
  std::array<Int16, kMaxGroups> GroupStart{};
  std::array<Int16, kMaxGroups> NounCount{};
  std::array<Int16, kMaxGroups> VerbCount{};
  std::array<Int16, kMaxGroups> PrepCount{};

  // The sentence builder's shown sentence, kept until the next one.
  Int16 SentenceGroup = 0;
  Int16 ShownNoun = 0;
  Int16 ShownVerb = 0;
  Int16 ShownPrep = 0;

  // Choice slots 0..3: slot 0 is the shown sentence.
  std::array<Text, 4> ChoiceLine1{};
  std::array<Text, 4> ChoiceLine2{};
  std::array<float, 4> ChoiceWords{};
  // The whole sentence of each slot, before it is cut into its two lines.
  std::array<Text, 4> ChoiceSentence{};

  // The current game's missed sentences, in the order they were played,
  // and its times on the game's clock: when its first sentence was shown
  // and when its last answer came (or its time ran out).
  std::vector<MissedSentence> MissedSentences;
  Time FirstShownAt = 0;
  Time LastAnswerAt = 0;

  // High scores.
  HighScoreTable HighScores;
  float GradeCount = 0.0f;
  Text CandidateName;
  float CandidateScore = 0.0f;
  float CandidateGrade = 0.0f;

  // The play folder's settings. Reading check: the three look-alikes of a
  // question all change the same kind of phrase.
  bool ReadingCheck = false;

  // The two content files of the chosen grade.
  Text GradeFileName;
  Text MastFileName;
};

}  // namespace rs
