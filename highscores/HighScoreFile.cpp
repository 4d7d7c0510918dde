#include "highscores/HighScoreFile.h"

namespace rs {

void LoadHighScores(Game& g) {
  DataFiles& f = g.files;
  f.OpenInput("HIGH.DAT");
  for (int grade = 1; grade <= static_cast<int>(g.st.GradeCount) && grade <= kGrades; ++grade)
    for (int slot = 0; slot < kHighSlots; ++slot) {
      g.st.HighScores.HighName[grade][slot] = f.ReadText();
      g.st.HighScores.HighScore[grade][slot] = f.ReadReal();
    }
  f.CloseFile();
}

void SaveHighScores(Game& g) {
  DataFiles& f = g.files;
  f.OpenOutput("HIGH.DAT");
  for (int grade = 1; grade <= static_cast<int>(g.st.GradeCount) && grade <= kGrades; ++grade)
    for (int slot = 0; slot < kHighSlots; ++slot) {
      f.WriteTextLine(g.st.HighScores.HighName[grade][slot]);
      f.WriteNumberLine(g.st.HighScores.HighScore[grade][slot]);
    }
  // The close puts the new table on disk in one step: written to a
  // temporary file in the same folder, flushed, then renamed over HIGH.DAT.
  // A failed write ("Disk full") leaves the old file as it was.
  f.CloseFile();
}

}  // namespace rs
