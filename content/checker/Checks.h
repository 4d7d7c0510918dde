#pragma once
// The checks of the content checker, one concern each.
#include <optional>
#include <string>
#include <vector>

#include "content/PhraseBank.h"
#include "content/checker/Findings.h"

namespace rs::checker {

// HIGH.DAT, read by the game's own reader: what it refuses is an error
// with its cause; everything else it takes, so the rest are warnings.
void CheckHighScores(const std::string& folder, const std::string& bytes, Findings& out);

// One help page, read as the help screens read it.
void CheckHelpPage(const std::string& folder, const std::string& file, Findings& out);

// A grade's group table, read by the phrase bank's own reader; nothing
// when the reader cannot give the table.
std::optional<GroupTable> CheckGroupTable(const std::string& folder, const std::string& file,
                                          const std::string& bytes, Findings& out);

// One phrase of a grade file and the line it starts on.
struct PhraseAt {
  std::string text;
  int line = 0;
};

// The phrases as the game reads them, each checked on its own, and their
// number against the group table.
std::vector<PhraseAt> CheckGradeFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                     const std::optional<GroupTable>& table, const std::string& mastFile,
                                     Findings& out);

// Per group and kind: phrases that are the same, that hold one another,
// that stand in the name phrase, or that hold first names.
void CheckGroups(const std::string& file, int grade, const GroupTable& table, const std::vector<PhraseAt>& phrases,
                 Findings& out);

// Loads the grade with the game's loader (in `scratch`, beside a HIGH.DAT
// it can read) and measures every sentence it can make.
void MeasureGrade(const std::string& folder, const std::string& scratch, int grade,
                  const std::optional<GroupTable>& table, const std::vector<PhraseAt>& phrases, Findings& out,
                  GradeFigures& figures);

// A scratch folder for the game's loader, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The loader reads the high-score table first: gives it one it can read.
  bool WriteHighScores() const;
  std::string str() const { return path_; }

 private:
  std::string path_;
};

}  // namespace rs::checker
