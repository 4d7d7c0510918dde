// The phrase bank of a grade: the group table from the mast file, the
// phrases from the grade file, and the child's name as the first noun
// phrase of every group.
//
// The content files are checked against the game's limits as they are
// read; a file that breaks one is refused with an error that names the
// limit, before anything of the old phrase bank is changed.
#include "content/PhraseBank.h"

#include <array>
#include <string>
#include <vector>

#include "content/Settings.h"
#include "highscores/HighScoreFile.h"

namespace rs {

namespace {

// The name phrases that are more than the name itself.
struct NamePhrase {
  int grade;
  // Counted from 0, as in the loader's loop: group 4 is the fifth group of the mast file.
  int group;
  // Put straight after the name, so it must bring its own leading blank where one is wanted.
  const char* suffix;
};
constexpr NamePhrase kNamePhrases[] = {
    {1, 4, " AND I"},
    {3, 3, "'S HOUSE"},
    {4, 1, "'S SCHOOLMATE"},
    {6, 4, "'S PAPER"},
};

// For MAX in grade 3, group 3, this gives MAX'S HOUSE. A phrase over the item limit is cut at its
// end, so the suffix loses letters before the name does.
Text NamePhraseOf(const Text& name, int grade, int group) {
  Text phrase = name + NamePhraseSuffix(grade, group);
  if (phrase.size() > kMaxItem) phrase.resize(kMaxItem);
  return phrase;
}

// Shared wording for the count faults: kind "verb" and group 0 give "verb phrases in group 0".
std::string InGroup(const char* kind, int group) {
  return std::string(kind) + " phrases in group " + std::to_string(group);
}

// Takes one number, notes the line it stood on in `line`, and lets the observer look at the reader
// while this number is still its last item.
int ReadCount(DataFiles& f, const ItemSeen& seen, int& line) {
  const int value = f.ReadInteger();
  line = f.ItemLine();
  if (seen) seen(f, f.LastNumberItem());
  return value;
}

// The number of groups, and whether the table can be read on.
bool ReadGroupCount(DataFiles& f, GroupTable& t, std::vector<BankFault>& faults,
                    const ItemSeen& seen) {
  t.groups = ReadCount(f, seen, t.groupsLine);
  // Later code uses the number of groups to index arrays of kMaxGroups, so nothing else is read
  // until it is known to be in range.
  if (t.groups >= 1 && t.groups <= kMaxGroups) return true;
  if (t.groups > kMaxGroups)
    faults.push_back({BankFault::Kind::kTooManyGroups,
                      "Too many groups (" + std::to_string(t.groups) + ", at most " + std::to_string(kMaxGroups) + ")",
                      t.groupsLine, 0, 0, t.groups});
  else if (t.groups < 1)
    faults.push_back({BankFault::Kind::kTooFewGroups, "Too few groups (" + std::to_string(t.groups) + ", at least 1)",
                      t.groupsLine, 0, 0, t.groups});
  return false;
}

// The three counts of one group; false when one breaks a limit.
bool ReadGroupCounts(DataFiles& f, int group, GroupTable& t, std::vector<BankFault>& faults, const ItemSeen& seen) {
  auto& counts = t.counts[static_cast<std::size_t>(group)];
  auto& lines = t.lines[static_cast<std::size_t>(group)];
  // All three counts are taken before any is judged. The reader then stands at the next group even
  // when this one has a fault, which reading on depends on.
  for (int k = 0; k < kPhraseKinds; ++k) counts[k] = ReadCount(f, seen, lines[k]);
  bool within = true;
  for (int k = 0; k < kPhraseKinds; ++k) {
    const std::string found = " (" + std::to_string(counts[k]);
    if (counts[k] < 0) {
      // The fault gets the count as found, before it is set to 0 below.
      faults.push_back({BankFault::Kind::kNegativeCount,
                        "Negative count of " + InGroup(kKindNames[k], group) + found + ")", lines[k], group, k,
                        counts[k]});
      // A negative count would lower the total and hide phrases that other groups call for.
      counts[k] = 0;
      within = false;
    } else if (counts[k] < kLeastPhrases[k]) {
      faults.push_back({BankFault::Kind::kTooFewOfKind,
                        "Too few " + InGroup(kKindNames[k], group) + found + ", at least " +
                            std::to_string(kLeastPhrases[k]) + ")",
                        lines[k], group, k, counts[k]});
      within = false;
    }
    // Counts below the minimum still go into the total, so that a caller who reads on can compare
    // it with the grade file.
    t.fileTotal += counts[k];
  }
  return within;
}

}  // namespace

// Gives an empty string, not null, for a grade and group without an entry, so the caller can
// append the result directly.
const char* NamePhraseSuffix(int grade, int group) {
  for (const auto& n : kNamePhrases)
    if (n.grade == grade && n.group == group) return n.suffix;
  return "";
}

// Leaves by an early return after a fault unless `readOn` is set; `tableSize` is then still 0. The
// counts are complete only when the reading went through to the last group.
GroupTable ReadGroupTable(DataFiles& f, const Text& file, std::vector<BankFault>& faults, bool readOn,
                          const ItemSeen& seen) {
  GroupTable t;
  f.OpenInput(file);
  try {
    if (!ReadGroupCount(f, t, faults, seen)) {
      f.CloseFile();
      return t;
    }
    for (int group = 0; group < t.groups; ++group)
      if (!ReadGroupCounts(f, group, t, faults, seen) && !readOn) {
        f.CloseFile();
        return t;
      }
  } catch (const FileError&) {
    // The file is closed before the error goes on to the caller, so the reader is free for another
    // file.
    f.CloseFile();
    throw;
  }
  f.CloseFile();
  // With 5 groups and 40 phrases in the file, the table needs 45 entries.
  t.tableSize = t.groups + t.fileTotal;  // one name phrase per group
  if (t.tableSize > kMaxPhrases)
    faults.push_back({BankFault::Kind::kTableTooLarge,
                      "Phrase table too large (" + std::to_string(t.tableSize) + " entries, at most " +
                          std::to_string(kMaxPhrases) + ")",
                      t.groupsLine, 0, 0, t.tableSize});
  return t;
}

std::vector<Text> ReadGradePhrases(DataFiles& f, const Text& file, const ItemSeen& seen) {
  std::vector<Text> phrases;
  f.OpenInput(file);
  while (!f.AtEnd()) {
    // Tested before the next phrase is taken, so a file with exactly kMaxPhrases passes. The line
    // is asked for while the file is still open.
    if (static_cast<int>(phrases.size()) == kMaxPhrases) {
      const int line = f.NextLine();
      f.CloseFile();
      throw FileError{"Too many phrases (more than " + std::to_string(kMaxPhrases) + ")", file, line};
    }
    phrases.push_back(f.ReadText());
    if (seen) seen(f, phrases.back());
  }
  f.CloseFile();
  return phrases;
}

// Only a shortage is a fault. Phrases beyond the total are accepted, and the loader leaves them
// out of the table.
std::optional<BankFault> PhraseCountFault(const GroupTable& t, std::size_t phrases, int lastLine) {
  if (static_cast<int>(phrases) >= t.fileTotal) return std::nullopt;
  return BankFault{BankFault::Kind::kTooFewPhrases,
                   "Too few phrases (" + std::to_string(phrases) + ", the group table calls for " +
                       std::to_string(t.fileTotal) + ")",
                   lastLine, 0, 0, static_cast<int>(phrases)};
}

// Works in two stages: both files are read and checked into local values, and only then is the
// phrase table written. The writing loop has no checks of its own and relies on those made before
// it.
void LoadPhraseBank(Game& g) {
  LoadHighScores(g);
  LoadSettings(g);

  std::vector<BankFault> faults;
  const GroupTable t = ReadGroupTable(g.files, g.st.MastFileName, faults);
  // One group can add several faults, one for each kind; the first is the one reported.
  if (!faults.empty()) throw FileError{faults.front().cause, g.st.MastFileName, faults.front().line};

  const Text& gradeFile = g.st.GradeFileName;
  // Stays 1 when the grade file has no phrases, as the observer is then not called.
  int lastLine = 1;
  const std::vector<Text> filePhrases =
      ReadGradePhrases(g.files, gradeFile, [&](const DataFiles& f, const Text&) { lastLine = f.ItemLine(); });
  if (auto fault = PhraseCountFault(t, filePhrases.size(), lastLine))
    throw FileError{fault->cause, gradeFile, fault->line};

  GameState& s = g.st;
  s.GroupCount = static_cast<Int16>(t.groups);
  std::size_t r = 0;  // next file phrase
  // The table is filled from entry 1. If group 0 has counts 3, 2 and 2 in the file, its name
  // phrase goes to entry 1 and its seven file phrases to 2 to 8, so group 1 starts at 9.
  int k = 1;          // next table entry
  for (int group = 0; group < t.groups; ++group) {
    const auto& counts = t.counts[static_cast<std::size_t>(group)];
    // One more than the file's count, for the name phrase, which this function puts ahead of the
    // group's other nouns.
    s.NounCount[group] = static_cast<Int16>(counts[0] + 1);
    s.VerbCount[group] = static_cast<Int16>(counts[1]);
    s.PrepCount[group] = static_cast<Int16>(counts[2]);
    const int groupSize = s.NounCount[group] + s.VerbCount[group] + s.PrepCount[group];
    s.Phrases[k] = NamePhraseOf(s.PlayerName, s.Grade, group);
    s.GroupStart[group] = static_cast<Int16>(k);
    ++k;
    // Starts at 1 because the name phrase already fills the first place. The file's order is kept,
    // so the grade file must list each group's nouns, then verbs, then prepositional phrases. `r`
    // stays in range because the phrase count was checked against the total.
    for (int i = 1; i < groupSize; ++i) s.Phrases[k++] = filePhrases[r++];
  }
}

}  // namespace rs
