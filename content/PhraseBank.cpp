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
  int group;
  const char* suffix;
};
constexpr NamePhrase kNamePhrases[] = {
    {1, 4, " AND I"},
    {3, 3, "'S HOUSE"},
    {4, 1, "'S SCHOOLMATE"},
    {6, 4, "'S PAPER"},
};

Text NamePhraseOf(const Text& name, int grade, int group) {
  Text phrase = name + NamePhraseSuffix(grade, group);
  if (phrase.size() > kMaxItem) phrase.resize(kMaxItem);
  return phrase;
}

[[noreturn]] void Refuse(Game& g, const std::string& error, const Text& file) {
  g.files.CloseFile();
  throw FileError{error, file};
}

std::string InGroup(const char* kind, int group) {
  return std::string(kind) + " phrases in group " + std::to_string(group);
}

// The group table as the mast file gives it.
struct GroupTable {
  int groups = 0;
  std::array<int, kMaxGroups> nouns{};  // from the file, the name phrase not counted
  std::array<int, kMaxGroups> verbs{};
  std::array<int, kMaxGroups> preps{};
  int fileTotal = 0;  // phrases the grade file must hold
};

GroupTable ReadGroupTable(Game& g) {
  DataFiles& f = g.files;
  const Text& file = g.st.MastFileName;
  GroupTable t;
  f.OpenInput(file);
  t.groups = f.ReadInteger();
  if (t.groups > kMaxGroups)
    Refuse(g, "Too many groups (" + std::to_string(t.groups) + ", at most " +
                  std::to_string(kMaxGroups) + ")", file);
  if (t.groups < 1) Refuse(g, "Too few groups (" + std::to_string(t.groups) + ", at least 1)", file);
  int tableSize = t.groups;  // one name phrase per group
  for (int group = 0; group < t.groups; ++group) {
    const int counts[3] = {f.ReadInteger(), f.ReadInteger(), f.ReadInteger()};
    for (int k = 0; k < kPhraseKinds; ++k) {
      if (counts[k] < 0)
        Refuse(g, "Negative count of " + InGroup(kKindNames[k], group) + " (" +
                      std::to_string(counts[k]) + ")", file);
      if (counts[k] < kLeastPhrases[k])
        Refuse(g, "Too few " + InGroup(kKindNames[k], group) + " (" + std::to_string(counts[k]) +
                      ", at least " + std::to_string(kLeastPhrases[k]) + ")", file);
    }
    t.nouns[group] = counts[0];
    t.verbs[group] = counts[1];
    t.preps[group] = counts[2];
    tableSize += counts[0] + counts[1] + counts[2];
    t.fileTotal += counts[0] + counts[1] + counts[2];
  }
  if (tableSize > kMaxPhrases)
    Refuse(g, "Phrase table too large (" + std::to_string(tableSize) + " entries, at most " +
                  std::to_string(kMaxPhrases) + ")", file);
  f.CloseFile();
  return t;
}

}  // namespace

const char* NamePhraseSuffix(int grade, int group) {
  for (const auto& n : kNamePhrases)
    if (n.grade == grade && n.group == group) return n.suffix;
  return "";
}

void LoadPhraseBank(Game& g) {
  LoadHighScores(g);
  LoadSettings(g);

  const GroupTable t = ReadGroupTable(g);

  DataFiles& f = g.files;
  const Text& gradeFile = g.st.GradeFileName;
  std::vector<Text> filePhrases;
  f.OpenInput(gradeFile);
  while (!f.AtEnd()) {
    if (static_cast<int>(filePhrases.size()) == kMaxPhrases)
      Refuse(g, "Too many phrases (more than " + std::to_string(kMaxPhrases) + ")", gradeFile);
    filePhrases.push_back(f.ReadText());
  }
  f.CloseFile();
  if (static_cast<int>(filePhrases.size()) < t.fileTotal)
    Refuse(g, "Too few phrases (" + std::to_string(filePhrases.size()) +
                  ", the group table calls for " + std::to_string(t.fileTotal) + ")", gradeFile);

  GameState& s = g.st;
  s.GroupCount = static_cast<Int16>(t.groups);
  std::size_t r = 0;  // next file phrase
  int k = 1;          // next table entry
  for (int group = 0; group < t.groups; ++group) {
    s.NounCount[group] = static_cast<Int16>(t.nouns[group] + 1);
    s.VerbCount[group] = static_cast<Int16>(t.verbs[group]);
    s.PrepCount[group] = static_cast<Int16>(t.preps[group]);
    const int groupSize = s.NounCount[group] + s.VerbCount[group] + s.PrepCount[group];
    s.Phrases[k] = NamePhraseOf(s.PlayerName, s.Grade, group);
    s.GroupStart[group] = static_cast<Int16>(k);
    ++k;
    for (int i = 1; i < groupSize; ++i) s.Phrases[k++] = filePhrases[r++];
  }
}

}  // namespace rs
