// The group tables (MAST1.DAT to MAST6.DAT), read by the phrase bank's own
// reader: its refusals are errors with the game's words, each limit the
// table breaks is reported on the line of its count.
#include <algorithm>

#include "content/checker/Bytes.h"
#include "content/checker/Checks.h"

namespace rs::checker {

namespace {

// The `index`-th number of a group table (from 0): the number of groups,
// then three counts per group.
std::string CountName(int index) {
  // Index 0 is the group count, so the rest is shifted down by one before dividing by the kinds:
  // index 5 gives (5 - 1) / 3 = group 1 and (5 - 1) % 3 = kind 1.
  if (index == 0) return "the number of groups";
  const int group = (index - 1) / kPhraseKinds, kind = (index - 1) % kPhraseKinds;
  return "the number of " + std::string(kKindNames[kind]) + " phrases of group " + std::to_string(group);
}

// Kind 0 is the noun phrases. Their count leaves out the name phrase, so a noun message says
// "besides the child's name", and a count of 0 gets its own wording because the group still has
// that one noun phrase.
std::string TooFewOfKind(const BankFault& fault) {
  const std::string kind = kKindNames[fault.phraseKind];
  const bool nouns = fault.phraseKind == 0;
  const std::string has = nouns && fault.count == 0
                              ? " has no noun phrase besides the child's name"
                              : " has " + Plural(fault.count, kind + " phrase", kind + " phrases") +
                                    (nouns ? " besides the child's name" : "");
  return "group " + std::to_string(fault.group) + has +
         ": every group needs at least two phrases of each kind for the look-alikes" +
         (nouns ? " (the name phrase is one noun phrase)" : "");
}

// A broken limit in the checker's words, then the game's.
std::string Explain(const BankFault& fault) {
  switch (fault.kind) {
    case BankFault::Kind::kTooManyGroups:
    case BankFault::Kind::kTooFewGroups:
      return Plural(fault.count, "group", "groups") + ": a phrase bank has 1 to " + std::to_string(kMaxGroups) +
             " groups";
    case BankFault::Kind::kNegativeCount:
      // The inverse of the arithmetic in CountName: group 1, kind 1 gives index 1 + 3 + 1 = 5, so
      // the fault is named just as the item was when it was read.
      return CountName(1 + fault.group * kPhraseKinds + fault.phraseKind) + " is " + std::to_string(fault.count) +
             ": a count cannot be negative";
    case BankFault::Kind::kTooFewOfKind: return TooFewOfKind(fault);
    case BankFault::Kind::kTableTooLarge:
      return "the phrase table needs " + std::to_string(fault.count) +
             " entries (the phrases and one name phrase per group); the game holds at most " +
             std::to_string(kMaxPhrases);
    // This kind has no wording of its own here; it leaves the switch and is told in the game's
    // words alone.
    case BankFault::Kind::kTooFewPhrases: break;
  }
  return fault.cause;
}

// Too many and too few groups share one check, reached through the default, as does any kind not
// listed above it.
Check CheckOf(BankFault::Kind kind) {
  switch (kind) {
    case BankFault::Kind::kNegativeCount: return Check::kNegativeCount;
    case BankFault::Kind::kTooFewOfKind: return Check::kTooFewOfKind;
    case BankFault::Kind::kTableTooLarge: return Check::kTableTooLarge;
    default: return Check::kGroupCount;
  }
}

}  // namespace

// Returns the table only when its group count is usable. A table with other faults is still
// returned, after they are reported, so a result does not mean that the file passed.
std::optional<GroupTable> CheckGroupTable(const std::string& folder, const std::string& file,
                                          const std::string& bytes, Findings& out) {
  DataFiles f(folder);
  std::vector<BankFault> faults;
  int items = 0, moreLine = 0;
  bool moreAfter = false;
  GroupTable table;
  try {
    table = ReadGroupTable(f, file, faults, true, [&](const DataFiles& r, const Text& item) {
      // The index moves on only once an item has been delivered. When the reader throws, items is
      // therefore the index of the number it was after, and the catch block can name it.
      CheckNumberItem(file, r, item, CountName(items++), out);
      // Overwritten at every item, so after the read these two describe what follows the last
      // number taken.
      moreAfter = !r.AtEnd();
      moreLine = r.NextLine();
    });
  } catch (const FileError& e) {
    // Running out of input is told apart by the error text. The line is held to the last one with
    // data, so the finding does not point past the end of the file.
    if (e.error == "Input past end")
      out.Error(Check::kPastEnd, file, std::min(e.line, LastDataLine(bytes)), PastEnd(CountName(items)));
    else if (e.line > 0)
      out.Error(Check::kReaderRefused, file, e.line, CountName(items) + ": " + e.error + ": the game stops here");
    else
      out.Error(Check::kReaderRefused, file, 0, e.Report());
    return std::nullopt;
  }
  for (const BankFault& fault : faults)
    out.Error(CheckOf(fault.kind), file, fault.line, Explain(fault) + "; the game refuses such a file: " + fault.cause);
  // Without a group count from 1 to kMaxGroups the extent of the table is unknown, so nothing is
  // said about what follows it either.
  if (table.groups < 1 || table.groups > kMaxGroups) return std::nullopt;
  if (moreAfter)
    out.Warning(Check::kMastExtra, file, moreLine,
                "the game reads no more than the number of groups and three counts per group; everything from "
                "here on is ignored");
  return table;
}

}  // namespace rs::checker
