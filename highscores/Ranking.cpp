#include "highscores/Ranking.h"

#include <string>

#include "highscores/FolderLock.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

namespace {

const char* const kOrdinalWord[kHighSlots] = {"FIFTH", "FOURTH", "THIRD", "SECOND", ""};

// Puts the candidate into the grade's table and returns its place word, or
// returns nullptr when the score does not reach the table.
const char* PlaceCandidate(GameState& s, int grade) {
  auto& names = s.HighScores.HighName[grade];
  auto& scores = s.HighScores.HighScore[grade];
  if (scores[0] > s.CandidateScore) return nullptr;
  const char* word = nullptr;
  for (int slot = 0; slot < kHighSlots; ++slot) {
    if (scores[slot] > s.CandidateScore) continue;
    word = kOrdinalWord[slot];
    if (slot > 0) {
      names[slot - 1] = names[slot];
      scores[slot - 1] = scores[slot];
    }
    names[slot] = s.CandidateName;
    scores[slot] = s.CandidateScore;
  }
  return word;
}

}  // namespace

void RankCandidate(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  if (s.CandidateScore == 0.0f) return;
  const int grade = static_cast<int>(s.CandidateGrade);
  if (grade < 1 || grade > kGrades) return;

  const char* word = nullptr;
  {
    // The table is read again under the lock: another game sharing it may
    // have saved since this player signed in. The lock is taken on the
    // folder the table really stands in (HIGH.DAT may be a link to a table
    // a class shares).
    FolderLock lock(g.files.FolderOf("HIGH.DAT"));
    s.GradeCount = static_cast<float>(kGrades);
    try {
      LoadHighScores(g);
    } catch (const FileError&) {
      // Removed or damaged during the game: the table read last (at the
      // sign-in, or at an earlier ranking) stands in for it, and a score
      // that enters it brings the file back whole.
    }
    word = PlaceCandidate(s, grade);
    if (word == nullptr) return;
    SaveHighScores(g);
  }

  s.FrameColour = 4;
  DrawFrame(g);
  c.MoveCursor(4, 3);
  c.PutText("CONGRATULATIONS! YOUR SCORE OF");
  c.PutNumber(s.CandidateScore);
  c.MoveCursor(6, 3);
  c.PutText("IS THE ");
  c.PutText(word);
  c.PutLine(" HIGHEST SCORE EVER!!");
  c.MoveCursor(9, 3);
  c.PutLine("YOUR NAME AND SCORE HAVE BEEN ADDED");
  c.MoveCursor(11, 3);
  c.PutLine("TO THE STORED LIST OF WINNERS!!");

  for (int k = 0; k < kHighSlots; ++k) {
    const int row = 14 + 2 * k;
    c.MoveCursor(row, 12);
    c.PutText(s.HighScores.HighName[grade][4 - k]);
    c.MoveCursor(row, 23);
    c.PutNumber(s.HighScores.HighScore[grade][4 - k]);
  }

  ShowKeepGoingPrompt(g);
  WaitForSpace(g);
}

}  // namespace rs
