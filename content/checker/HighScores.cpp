// HIGH.DAT, read by the game's own reader. Whatever it takes, the checker
// takes: the faults it refuses are errors, with the game's own words;
// names the sign-in never gives, scores out of order and items the reader
// never reaches are warnings.
#include <algorithm>
#include <limits>

#include "content/checker/Bytes.h"
#include "content/checker/Checks.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/GameRules.h"

namespace rs::checker {

namespace {

const std::string kFile = "HIGH.DAT";
constexpr const char* kPlaces[kHighSlots] = {"fifth", "fourth", "third", "second", "first"};

// The item the reader takes `index`-th (from 0): grade by grade, a name
// and a score for each place.
std::string ItemName(int index) {
  const int entry = index / 2;
  const std::string place =
      "grade " + std::to_string(entry / kHighSlots + 1) + ", " + kPlaces[entry % kHighSlots] + " place";
  return (index % 2 == 0 ? "the name of " : "the score of ") + place;
}

void CheckName(const Text& name, const std::string& what, int line, Findings& out) {
  if (name.size() > static_cast<std::size_t>(kNameLength)) {
    out.Warning(Check::kHighNameLong, kFile, line,
                what + ", " + Shown(name) + ", is longer than " + std::to_string(kNameLength) +
                    " letters: the game never gives such a name");
    return;
  }
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
  });
  if (!plain)
    out.Warning(Check::kHighNameChars, kFile, line,
                what + ", " + Shown(name) + ", holds characters other than capitals, digits and blanks");
}

// The game's refusal, as the error of the item the reader stopped at.
void ReportRefusal(const FileError& refusal, int items, int lastLine, Findings& out) {
  const std::string what = ItemName(items);
  const std::string& cause = refusal.error;
  const std::string refused = ": the game refuses the file: " + cause;
  if (refusal.line == 0)
    out.Error(Check::kHighRefused, kFile, 0, "the game refuses the file: " + refusal.Report());
  else if (cause.rfind("Too few entries", 0) == 0)
    out.Error(Check::kHighRefused, kFile, std::min(refusal.line, lastLine), "the file ends before " + what + refused);
  else if (cause.rfind("Name too long", 0) == 0)
    out.Error(Check::kHighRefused, kFile, refusal.line, what + " is longer than 255 characters" + refused);
  else if (cause.rfind("Not a score", 0) == 0)
    out.Error(Check::kHighRefused, kFile, refusal.line, what + " is not a number alone" + refused);
  else
    out.Error(Check::kHighRefused, kFile, refusal.line, what + refused);
}

}  // namespace

void CheckHighScores(const std::string& folder, const std::string& bytes, Findings& out) {
  DataFiles f(folder);
  HighScoreTable table{};
  int items = 0;
  float previous = -std::numeric_limits<float>::infinity();
  bool moreAfter = false;
  int moreLine = 0;
  const auto refusal = ReadHighScoreFile(f, kGrades, table, [&](const DataFiles& r, const Text& item) {
    const std::string what = ItemName(items);
    const int entry = items / 2, grade = entry / kHighSlots + 1, slot = entry % kHighSlots;
    if (slot == 0) previous = -std::numeric_limits<float>::infinity();
    if (items % 2 == 0) {
      CheckName(item, what, r.ItemLine(), out);
    } else {
      const float score = table.HighScore[static_cast<std::size_t>(grade)][static_cast<std::size_t>(slot)];
      if (score < previous)
        out.Warning(Check::kHighFalling, kFile, r.ItemLine(),
                    what + " (" + Fixed(score, 0) + ") is below the one before it (" + Fixed(previous, 0) +
                        "): a grade's scores must rise from fifth place to first, or new scores are placed wrongly");
      previous = score;
    }
    ++items;
    moreAfter = !r.AtEnd();
    moreLine = r.NextLine();
  });
  if (refusal) {
    ReportRefusal(*refusal, items, LastDataLine(bytes), out);
    return;
  }
  if (moreAfter)
    out.Warning(Check::kHighExtra, kFile, moreLine,
                "the game reads 30 names and scores (60 items); everything from here on is ignored");
}

}  // namespace rs::checker
