#include "highscores/Ranking.h"

#include <string>
#include <vector>

#include "highscores/FolderLock.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

namespace {

const char* const kOrdinalWord[kHighSlots] = {"FIFTH", "FOURTH", "THIRD", "SECOND", ""};

}  // namespace

const char* PlaceEntry(HighScoreTable& table, int grade, const Text& name, float score) {
  auto& names = table.HighName[grade];
  auto& scores = table.HighScore[grade];
  if (scores[0] > score) return nullptr;
  const char* word = nullptr;
  for (int slot = 0; slot < kHighSlots; ++slot) {
    if (scores[slot] > score) continue;
    word = kOrdinalWord[slot];
    if (slot > 0) {
      names[slot - 1] = names[slot];
      scores[slot - 1] = scores[slot];
    }
    names[slot] = name;
    scores[slot] = score;
  }
  return word;
}

bool HoldsEntry(const HighScoreTable& table, int grade, const Text& name, float score) {
  for (int slot = 0; slot < kHighSlots; ++slot)
    if (table.HighName[grade][slot] == name && table.HighScore[grade][slot] == score) return true;
  return false;
}

namespace {

// Enters the candidate's score into the class's table on its server. A
// score that cannot reach it now but enters the table read last waits on
// the device, and goes in with a later save.
const char* EnterScoreInClass(Game& g, int grade, bool& keptAside) {
  GameState& s = g.st;
  s.GradeCount = static_cast<float>(kGrades);
  const char* word = nullptr;
  HighScoreTable now = HighScoreTable();  // clang 14 crashes on a plain declaration here
  const ClassFolder::Save save = g.classFolder->ChangeTable(
      [&](HighScoreTable& table) {
        word = PlaceEntry(table, grade, s.CandidateName, s.CandidateScore);
        return word != nullptr;
      },
      now);
  if (save != ClassFolder::Save::kWaiting) {
    s.HighScores = now;
    return word;
  }
  word = PlaceEntry(s.HighScores, grade, s.CandidateName, s.CandidateScore);
  if (word != nullptr) {
    g.classFolder->KeepScore(grade, s.CandidateName, s.CandidateScore);
    keptAside = true;
  }
  return word;
}

// Enters the candidate's score into the table on disk, with the scores
// kept aside before; the place word ("5TH" ... "1ST") when it entered the
// table, nullptr when it did not. `keptAside`: the table could not be
// changed, and the score was kept aside for a later save.
const char* EnterScore(Game& g, int grade, bool& keptAside) {
  if (g.classFolder != nullptr) return EnterScoreInClass(g, grade, keptAside);
  GameState& s = g.st;
  const char* word = nullptr;
  // The table is read again under the lock: another game sharing it may
  // have saved since this player signed in. The lock is taken on the
  // folder the table really stands in (HIGH.DAT may be a link to a table
  // a class shares). Scores that were kept aside while the table could
  // not be changed go in with this one.
  FolderLock lock(g.files.FolderOf("HIGH.DAT"));
  s.GradeCount = static_cast<float>(kGrades);
  const std::vector<KeptScore> kept = ReadKeptScores(g.files.Folder());
  const TableSave save = SaveHighScoresWith(g, [&](HighScoreTable& table) {
    bool changed = false;
    for (const KeptScore& k : kept) {
      // An entry that another game of the folder brought in already is
      // not entered twice.
      if (!HoldsEntry(table, k.grade, k.name, k.score)) changed = PlaceEntry(table, k.grade, k.name, k.score) != nullptr || changed;
    }
    word = PlaceEntry(table, grade, s.CandidateName, s.CandidateScore);
    return changed || word != nullptr;
  });
  if (save == TableSave::kSaved || save == TableSave::kUnchanged) {
    RemoveKeptScores(g.files.Folder(), kept);
    return word;
  }
  // The table on disk cannot be read (or changed now): it is never
  // written over. A score that enters the table read last is kept aside
  // for the next save that can.
  word = PlaceEntry(s.HighScores, grade, s.CandidateName, s.CandidateScore);
  if (word != nullptr) {
    KeepScoreAside(g, grade, s.CandidateName, s.CandidateScore);
    keptAside = true;
  }
  return word;
}

// The announcement of a score that entered the table, with the grade's
// table below it.
void AnnounceHighScore(Game& g, int grade, const char* word, bool keptAside) {
  GameState& s = g.st;
  Console& c = g.con;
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
  if (keptAside) {
    c.PutLine("THE STORED LIST CANNOT BE CHANGED");
    c.MoveCursor(11, 3);
    c.PutLine("NOW: YOUR SCORE IS KEPT FOR LATER.");
  } else {
    c.PutLine("YOUR NAME AND SCORE HAVE BEEN ADDED");
    c.MoveCursor(11, 3);
    c.PutLine("TO THE STORED LIST OF WINNERS!!");
  }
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

}  // namespace

void RankCandidate(Game& g) {
  GameState& s = g.st;
  if (s.CandidateScore == 0.0f) return;
  const int grade = static_cast<int>(s.CandidateGrade);
  if (grade < 1 || grade > kGrades) return;
  bool keptAside = false;
  const char* word = EnterScore(g, grade, keptAside);
  if (word == nullptr) return;
  AnnounceHighScore(g, grade, word, keptAside);
}

}  // namespace rs
