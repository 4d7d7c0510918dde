#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/screen/Game.h"

namespace rs {

// The limits of a phrase bank, in one place for the loader, which refuses
// files that break them, and for the content checker, which reports them.
// Groups and phrase table entries: kMaxGroups and kMaxPhrases of the game
// state; one phrase: kMaxItem characters, the file readers' item limit.
//
// The fewest phrases of each kind a group must have in the files: nouns
// (the name phrase not counted), verbs and prepositional phrases. The name
// phrase is a noun phrase too, so each kind has two in the table and a
// look-alike always has another phrase to change to.
inline constexpr int kPhraseKinds = 3;
inline constexpr int kLeastPhrases[kPhraseKinds] = {1, 2, 2};
inline constexpr const char* kKindNames[kPhraseKinds] = {"noun", "verb", "prepositional"};

// What follows the child's name in the name phrase of a group: " AND I",
// "'S HOUSE" and the like, or "" where the name phrase is the name alone.
const char* NamePhraseSuffix(int grade, int group);

// A limit of the game that a phrase bank's files break.
struct BankFault {
  enum class Kind { kTooManyGroups, kTooFewGroups, kNegativeCount, kTooFewOfKind, kTableTooLarge, kTooFewPhrases };
  Kind kind = Kind::kTooFewGroups;
  std::string cause;  // as the game reports it: "Too few verb phrases in group 0 (1, at least 2)"
  int line = 0;       // the line of the count or phrase at fault
  int group = 0;      // for the counts of a group: the group (from 0) and
  int phraseKind = 0; // the kind of phrase
  int count = 0;      // the number found
};

// The group table as a mast file gives it.
struct GroupTable {
  int groups = 0;
  int groupsLine = 0;  // the line of the number of groups
  // Per group and kind: the phrases in the grade file (the name phrase not
  // counted) and the line of the count.
  std::array<std::array<int, kPhraseKinds>, kMaxGroups> counts{};
  std::array<std::array<int, kPhraseKinds>, kMaxGroups> lines{};
  int fileTotal = 0;  // phrases the grade file must hold
  int tableSize = 0;  // entries of the phrase table: those and one name phrase per group
};

// Reads the group table of the mast file `file`. What the file reader
// refuses (the end of the file, a count that is no whole number) is thrown
// as a FileError; each broken limit is added to `faults`. Reading stops at
// the first of them, as the loader does, unless `readOn`; it always stops
// at a number of groups outside 1 to kMaxGroups. `seen` is called after
// each number taken. The file is closed in every case.
GroupTable ReadGroupTable(DataFiles& f, const Text& file, std::vector<BankFault>& faults, bool readOn = false,
                          const ItemSeen& seen = {});

// Reads the phrases of the grade file `file`, refusing more than
// kMaxPhrases of them with a FileError on the line of the first one too
// many. `seen` is called after each phrase. The file is closed in every
// case.
std::vector<Text> ReadGradePhrases(DataFiles& f, const Text& file, const ItemSeen& seen = {});

// Too few phrases for the group table; `lastLine` is the line of the last
// phrase.
std::optional<BankFault> PhraseCountFault(const GroupTable& t, std::size_t phrases, int lastLine);

// Reads the high-score table and the play folder's settings, then the
// grade's group table and phrases
// into the phrase table, with the child's name as a noun phrase of every
// group.
void LoadPhraseBank(Game& g);

}  // namespace rs
