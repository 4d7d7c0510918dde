#pragma once
// The checks of the content checker, one concern each.
#include <optional>
#include <string>
#include <string_view>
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

// What a phrase looks like by its first word: a noun phrase (THE, A, MY,
// a possessive), a place or time phrase (a preposition), a verb phrase for
// one (a verb ending in S), or none of them for sure.
enum class PhraseLook { kNoun = 0, kVerb = 1, kPlace = 2, kUnknown = 3 };
PhraseLook LooksLike(std::string_view phrase);
// The first words of a place or time phrase (the same list as
// scripts/content_rates.py's).
const std::vector<std::string_view>& PlaceStarts();
bool IsPlaceStart(std::string_view word);
bool StartsLikePlace(std::string_view phrase);

// The first phrase that does not look like the kind the group table puts
// there: an error when the number of phrases differs from the table's,
// else a warning.
void CheckSlots(const std::string& file, const std::vector<PhraseAt>& phrases, const GroupTable& table,
                const std::string& mastFile, Findings& out);
// A place phrase that does not start like a place or time phrase.
void CheckPlaceStart(const std::string& file, int group, const PhraseAt& p, Findings& out);
// A verb phrase that does not fit the group's fixed name phrase (the
// name's `suffix`): a verb for one after " AND I", a person's action after
// "'S HOUSE" or "'S PAPER".
void CheckNameGroupVerb(const std::string& file, int group, std::string_view suffix, const PhraseAt& p,
                        Findings& out);

// SETTINGS.DAT, when the folder has one, read by the game's own reader.
void CheckSettings(const std::string& folder, Findings& out);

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
