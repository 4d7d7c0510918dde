#include "highscores/HighScoreFile.h"

#include <algorithm>
#include <string>

namespace rs {

namespace {

const Text kFile = "HIGH.DAT";

// A refused file: the cause as the game reports it, with its line.
struct Refusal {
  FileError error;
};

// Reads the table into `table`, refusing anything but the game's own kind
// of file: 30 entries of a name of at most 255 characters and a score that
// is a number.
void ReadTable(DataFiles& f, int grades, HighScoreTable& table, const ItemSeen& seen) {
  auto refuse = [&](const std::string& what, int line) {
    f.CloseFile();
    throw Refusal{FileError{what + " on line " + std::to_string(line), kFile, line}};
  };
  for (int grade = 1; grade <= grades; ++grade) {
    for (int slot = 0; slot < kHighSlots; ++slot) {
      int line = f.NextLine();
      try {
        table.HighName[grade][slot] = f.ReadText();
      } catch (const FileError&) {
        refuse("Too few entries", line);
      }
      if (f.LastItemCut()) refuse("Name too long", f.ItemLine());
      if (seen) seen(f, table.HighName[grade][slot]);
      line = f.NextLine();
      float score = 0.0f;
      try {
        score = f.ReadReal();
      } catch (const FileError& e) {
        refuse(e.error.rfind("Input past end", 0) == 0 ? "Too few entries" : "Not a score", line);
      }
      if (!f.LastItemWasNumber()) refuse("Not a score", f.ItemLine());
      table.HighScore[grade][slot] = score;
      if (seen) seen(f, f.LastNumberItem());
    }
  }
}

}  // namespace

std::optional<FileError> ReadHighScoreFile(DataFiles& f, int grades, HighScoreTable& table, const ItemSeen& seen) {
  try {
    f.OpenInput(kFile);
    ReadTable(f, grades, table, seen);
  } catch (const Refusal& r) {
    return r.error;
  } catch (const FileError& e) {
    f.CloseFile();
    return e;
  }
  f.CloseFile();
  return std::nullopt;
}

void LoadHighScores(Game& g) {
  const int grades = std::min(static_cast<int>(g.st.GradeCount), kGrades);
  // A file that cannot be read whole leaves the table in memory as it was.
  HighScoreTable table = g.st.HighScores;
  if (auto refusal = ReadHighScoreFile(g.files, grades, table)) throw *refusal;
  g.st.HighScores = table;
}

void SaveHighScores(Game& g) {
  DataFiles& f = g.files;
  f.OpenOutput(kFile);
  for (int grade = 1; grade <= static_cast<int>(g.st.GradeCount) && grade <= kGrades; ++grade)
    for (int slot = 0; slot < kHighSlots; ++slot) {
      f.WriteTextLine(g.st.HighScores.HighName[grade][slot]);
      f.WriteNumberLine(g.st.HighScores.HighScore[grade][slot]);
    }
  // The close puts the new table on disk in one step: written to a
  // temporary file beside the table, flushed, then renamed over it. A
  // failed write leaves the old file as it was.
  f.CloseFile();
}

}  // namespace rs
