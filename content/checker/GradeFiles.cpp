// The grade files (GRADE1.DAT to GRADE6.DAT), read by the phrase bank's
// own reader: each phrase on its own, their number against the group
// table, and per group the phrases that look alike.
#include <algorithm>
#include <map>

#include "content/FirstNames.h"
#include "content/checker/Bytes.h"
#include "content/checker/Checks.h"
#include "content/checker/Measures.h"

namespace rs::checker {

namespace {

// What one phrase looks like on its own, as the reader `f` has just taken it.
void CheckPhrase(const std::string& file, const DataFiles& f, const Text& text, Findings& out) {
  // The reader's state describes only the item it has just taken, so line, unclosed and cut must
  // be asked for before the next phrase is read.
  const int line = f.ItemLine();
  // An unclosed phrase runs on to the end of the file and so may hold line ends too; the else
  // keeps it to one finding, the one that names the cause.
  if (f.LastItemUnclosed())
    out.Error(Check::kUnclosed, file, line,
              "the double quote that opens this phrase is never closed: the phrase runs to the end of the file");
  else if (text.find_first_of("\r\n") != Text::npos)
    out.Error(Check::kMultiline, file, line,
              "the phrase in double quotes runs over a line end: is a closing double quote missing?");
  // Tested apart from the quotes, so a phrase can be reported both as unclosed or running over a
  // line end and as cut.
  if (f.LastItemCut())
    out.Error(Check::kCut, file, line,
              "a phrase of 255 characters or more: the game cuts it there and reads the rest as the next phrase");
  if (text.empty()) {
    out.Error(Check::kEmptyPhrase, file, line,
              "an empty phrase: an empty line (or two commas) still takes a place in the order of the phrases");
    // Everything below looks at front() or back(), which an empty text does not have.
    return;
  }
  if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    out.Warning(Check::kLowerCase, file, line, "lower-case letters in " + Shown(text) + ": phrases are written in capitals");
  if (text.back() == '.')
    out.Warning(Check::kFullStop, file, line, Shown(text) + " ends with a full stop: the game puts one after the sentence");
  // Blanks at an edge go first: a phrase that also has two blanks in a row gets this warning
  // alone.
  if (text.front() == ' ' || text.back() == ' ')
    out.Warning(Check::kEdgeBlanks, file, line,
                "blanks at the start or end of " + Shown(text) + ": the sentence gets two blanks in a row");
  else if (text.find("  ") != std::string::npos)
    out.Warning(Check::kDoubleBlanks, file, line, "two blanks in a row in " + Shown(text));
}

// What the reader refused: blanks after the last phrase, or a phrase too many.
void ReportPhraseRefusal(const std::string& file, const FileError& e, int lastLine, Findings& out) {
  // The cases are told apart by the reader's wording, so a change of those texts must be made here
  // too, or the refusal falls through to the general report. The line is held to the last line
  // with data, because the reader may have gone on over blank lines.
  if (e.error == "Input past end")
    out.Error(Check::kPastEnd, file, std::min(e.line, lastLine),
              "only blanks are left here, after the last phrase: the game reads on past the end and stops with \"" +
                  e.error + "\"");
  else if (e.error.rfind("Too many phrases", 0) == 0)
    out.Error(Check::kTooManyPhrases, file, e.line,
              "a grade file holds at most " + std::to_string(kMaxPhrases) +
                  " phrases: the game refuses the file: " + e.error);
  else
    out.Error(Check::kReaderRefused, file, e.line, e.Report());
}

// The number of phrases against the group table: too few is refused by
// the game, too many are never used.
void CheckPhraseCount(const std::string& file, const std::vector<PhraseAt>& phrases, const GroupTable& table,
                      const std::string& mastFile, Findings& out) {
  const auto held = static_cast<int>(phrases.size());
  const std::string counts = "the file holds " + Plural(held, "phrase", "phrases") + ", the group table in " +
                             mastFile + " calls for " + std::to_string(table.fileTotal);
  if (auto fault = PhraseCountFault(table, phrases.size(), phrases.empty() ? 1 : phrases.back().line))
    out.Error(Check::kTooFewPhrases, file, fault->line, counts + ": the game refuses it: " + fault->cause);
  else if (held > table.fileTotal)
    out.Error(Check::kUnusedPhrases, file, phrases[static_cast<std::size_t>(table.fileTotal)].line,
              counts + ": this phrase" +
                  (held - table.fileTotal > 1 ? " and the " + std::to_string(held - table.fileTotal - 1) + " after it are"
                                              : " is") +
                  " never used");
}

// The words of a name phrase that do not depend on the name: all of
// " AND I", only HOUSE of "'S HOUSE" (the 'S is part of the name's word).
std::string FreeWordsOf(std::string_view suffix) {
  if (suffix.empty()) return "";
  if (suffix.front() == ' ') return std::string(suffix.substr(1));
  // In "'S HOUSE" the blank is at 2, which leaves HOUSE; a suffix without a blank has no word of
  // its own and gives an empty text.
  const std::size_t blank = suffix.find(' ');
  return blank == std::string_view::npos ? "" : std::string(suffix.substr(blank + 1));
}

// The phrases of one kind of one group.
struct KindPhrases {
  // A reference, so the caller's file name must outlive this object.
  const std::string& file;
  int group;
  int kind;
  // These point into the caller's list of phrases, which must not grow or move while they are in
  // use.
  std::vector<const PhraseAt*> distinct;  // the first of each text, none empty
};

// Two phrases with the same text: a look-alike can read as the sentence.
KindPhrases DistinctPhrases(const std::string& file, int group, int kind, const PhraseAt* first, int count,
                            Findings& out) {
  KindPhrases phrases{file, group, kind, {}};
  std::map<std::string, int> seen;
  for (const PhraseAt* p = first; p < first + count; ++p) {
    // emplace leaves an earlier entry as it is, so a third copy is also reported against the line
    // of the first.
    auto [at, fresh] = seen.emplace(p->text, p->line);
    // Empty phrases were reported one by one as the file was read; here they would only show up
    // again as duplicates of each other.
    if (p->text.empty()) continue;
    if (fresh) {
      phrases.distinct.push_back(p);
      continue;
    }
    out.Error(Check::kDuplicate, file, p->line,
              Shown(p->text) + " is already a " + kKindNames[kind] + " phrase of group " + std::to_string(group) +
                  " (line " + std::to_string(at->second) + "): a look-alike can then read the same as the sentence shown");
  }
  return phrases;
}

// Compares each ordered pair, so holding is found whichever of the two comes first in the file.
// Equal texts are already gone from the list, so a duplicate is not reported here again.
void CheckHeldPhrases(const KindPhrases& k, Findings& out) {
  for (const PhraseAt* outer : k.distinct)
    for (const PhraseAt* inner : k.distinct)
      if (outer != inner && HoldsWords(outer->text, inner->text))
        out.Warning(Check::kHolds, k.file, outer->line,
                    Shown(outer->text) + " holds the " + kKindNames[k.kind] + " phrase " + Shown(inner->text) +
                        " of group " + std::to_string(k.group) + " (line " + std::to_string(inner->line) +
                        "): shown one, a child who picks the other is marked wrong though it is true as well");
}

// First names in a phrase: in a noun phrase even those that are words too.
void CheckFirstNames(const KindPhrases& k, const PhraseAt& p, Findings& out) {
  std::vector<std::string> names;
  for (std::string_view word : WordsOf(p.text)) {
    const FirstNameUse use = FirstNameUseOf(word);
    // Names that are also ordinary words count only in noun phrases (kind 0). The possessive
    // ending is taken off for the message: SAM'S has 5 characters, less 2 gives SAM.
    if (use == FirstNameUse::kNameOnly || (use == FirstNameUse::kAlsoAWord && k.kind == 0))
      names.emplace_back(word.substr(0, word.size() - (word.ends_with("'S") ? 2 : 0)));
  }
  // One warning a phrase is enough, so only the first name found is reported.
  if (names.empty()) return;
  const std::string& name = names.front();
  if (k.kind == 0)
    out.Warning(Check::kFirstNameNoun, k.file, p.line,
                Shown(p.text) + " holds the first name " + name + ": for a child called " + name +
                    " the name phrase stands in it, and a look-alike with one can be true as well");
  else
    out.Warning(Check::kFirstNameOther, k.file, p.line,
                Shown(p.text) + " holds the first name " + name + ": a child called " + name +
                    " meets their own name in another part of the sentence");
}

}  // namespace

// Walks the flat list of phrases in step with the table: group after group, and within a group
// kind after kind. With counts 3, 2 and 4 in group 0, its kinds take phrases 0-2, 3-4 and 5-8, and
// group 1 starts at 9.
void CheckGroups(const std::string& file, int grade, const GroupTable& table, const std::vector<PhraseAt>& phrases,
                 Findings& out) {
  std::size_t r = 0;
  for (int group = 0; group < table.groups; ++group) {
    const std::string suffix = NamePhraseSuffix(grade, group);
    const std::string freeWords = FreeWordsOf(suffix);
    for (int kind = 0; kind < kPhraseKinds; ++kind) {
      const std::size_t wanted = static_cast<std::size_t>(table.counts[static_cast<std::size_t>(group)][kind]);
      // A file with too few phrases runs out early: with 10 phrases, r at 8 and 5 wanted, 2 are
      // taken and later kinds get none. As r never passes the size, the subtraction cannot wrap
      // below zero.
      const std::size_t count = std::min(wanted, phrases.size() - r);
      const KindPhrases k = DistinctPhrases(file, group, kind, phrases.data() + r, static_cast<int>(count), out);
      // Moves on by all phrases taken, not by the distinct ones: duplicates and empty phrases keep
      // their places too, and skipping them would shift every later kind.
      r += count;
      CheckHeldPhrases(k, out);
      for (const PhraseAt* p : k.distinct) {
        // Here the name phrase is the outer text and the noun phrase the one looked for in it.
        // Without free words there is nothing that holds for every name, so the test is left out.
        if (kind == 0 && !freeWords.empty() && HoldsWords(freeWords, p->text))
          out.Warning(Check::kInNamePhrase, file, p->line,
                      Shown(p->text) + " stands in the name phrase " + Shown("NAME" + suffix) + " of group " +
                          std::to_string(group) + " whatever the name: a look-alike with it can be true as well");
        CheckFirstNames(k, *p, out);
        if (kind == 2) CheckPlaceStart(file, group, *p, out);
        // Only groups with a fixed suffix limit which verbs fit.
        if (kind == 1 && !suffix.empty()) CheckNameGroupVerb(file, group, suffix, *p, out);
      }
    }
  }
}

std::vector<PhraseAt> CheckGradeFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                     const std::optional<GroupTable>& table, const std::string& mastFile,
                                     Findings& out) {
  std::vector<PhraseAt> phrases;
  std::map<int, int> perLine;
  DataFiles f(folder);
  try {
    // Called for each phrase while the reader still stands at it, which CheckPhrase relies on. The
    // phrase is stored before it is checked, so even a faulty one keeps its place in the order.
    ReadGradePhrases(f, file, [&](const DataFiles& r, const Text& text) {
      phrases.push_back({text, r.ItemLine()});
      ++perLine[r.ItemLine()];
      CheckPhrase(file, r, text, out);
    });
  } catch (const FileError& e) {
    // The phrases taken before the refusal are kept, and the checks below and those of the caller
    // go on with them.
    ReportPhraseRefusal(file, e, LastDataLine(bytes), out);
  }
  for (const auto& [line, count] : perLine)
    if (count > 1)
      out.Warning(Check::kPhrasesPerLine, file, line,
                  std::to_string(count) + " phrases on one line: a comma ends a phrase unless the phrase stands in "
                                          "double quotes");
  // Without a table there is no number or order to hold the phrases against; they are still
  // returned.
  if (table) {
    CheckPhraseCount(file, phrases, *table, mastFile, out);
    CheckSlots(file, phrases, *table, mastFile, out);
  }
  return phrases;
}

}  // namespace rs::checker
