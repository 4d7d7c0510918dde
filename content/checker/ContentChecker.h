#pragma once
// The content checker: reads a folder of the game's content files (the
// phrase banks, the help pages and HIGH.DAT) the way the game reads them
// and reports, with file and line, everything that would stop the game,
// show wrongly or break a look-alike, and per grade the groups, the number
// of different sentences, their length and readability and the longest
// sentence.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

struct CheckFinding {
  enum class Level { kError, kWarning };
  Level level = Level::kError;
  std::string file;  // e.g. "GRADE3.DAT"
  int line = 0;      // counted from 1; 0 when the finding is about the whole file
  std::string message;
  int check = 0;     // which check found it: findings of one check are of one kind
};

// What the checker measured of one grade's phrase bank.
struct GradeFigures {
  int grade = 0;
  bool analysed = false;  // the game's loader took the two files
  std::string refusal;    // why not, when it did not
  int groups = 0;
  long distinctSentences = 0;  // the name counted as one noun phrase
  double readability = 0.0;    // Flesch-Kincaid grade level of those sentences
  double wordsPerSentence = 0.0;
  double spache = 0.0;         // Spache grade level of those sentences (for grades 1 to 3)
  // The share of questions, drawn as the game draws them, in which a
  // look-alike's phrase holds the shown phrase it replaces (see HoldsWords),
  // or is held in it: such a look-alike can be true as well.
  double containedShare = 0.0;
  std::string longest;         // the longest sentence with a name of 10 letters
};

struct CheckReport {
  std::string folder;
  std::vector<CheckFinding> findings;  // file by file, by line
  std::vector<GradeFigures> grades;    // grades 1 to 6
  int Errors() const;
  int Warnings() const;
};

// Checks every content file in `folder`.
CheckReport CheckFolder(const std::string& folder);
// The report as a teacher reads it: one line per finding, then the grades.
// Of the findings of one check in one file only the first few are printed,
// then how many more there are.
inline constexpr int kShownPerCheck = 5;
void PrintReport(const CheckReport& report, std::FILE* out);
// Checks and prints; returns the number of errors.
int CheckContent(const std::string& folder, std::FILE* out);
// The checker as a command: [--check] [FOLDER] (the current folder when
// none is given). Returns the exit status: 0 without errors, 1 with
// errors, 2 for a wrong command line.
int CheckMain(int argc, char** argv);

// The pieces of the measures.

// The name that stands for the child's name when sentences are measured
// for length (the longest a name can be) and when they are counted and
// rated for readability.
inline constexpr char kLongestName[] = "ABCDEFGHIJ";
inline constexpr char kCountingName[] = "SAM";

// True when the text goes on the two 36-column display lines without
// being cut: at most 36 characters, or a blank among the first 36 and at
// most 35 characters after the last such blank.
bool FitsTwoLines(std::string_view text);
// Syllables of a word: vowel groups (a e i o u y) of its letters, one
// less for a final e that is not in "le" when there are more than one,
// at least one.
int SyllablesOf(std::string_view word);
// Flesch-Kincaid grade level of the sentences taken together: words are
// the blank-separated pieces holding a letter.
double ReadabilityGrade(const std::vector<std::string>& sentences);
// Words per sentence, the words counted as above.
double WordsPerSentence(const std::vector<std::string>& sentences);
// Spache grade level (the revised formula) of the sentences taken
// together: 0.141 x words per sentence + 0.086 x the percentage of words
// not on the familiar word list + 0.839. Every unfamiliar word counts each
// time it stands in a sentence; words equal to `name` count as familiar.
double SpacheGrade(const std::vector<std::string>& sentences, std::string_view name = {});

// True when every word of `inner` stands in `outer`, whole and in the same
// order, other words may stand between them: THE CAT is held in THE BIG CAT
// and SITS in SITS DOWN, but not THE CAT in THE CATS or THE HAT.
bool HoldsWords(std::string_view outer, std::string_view inner);
// The phrases of one group by kind (nouns with the name phrase first,
// verbs, prepositional phrases).
struct GroupPhrases {
  std::vector<std::string> kinds[3];
};
// The share of questions in which a look-alike's phrase and the shown
// phrase it replaces hold one another, from the drawing
// rules: a group drawn evenly, each shown phrase evenly within its kind,
// and each look-alike's phrase evenly among the other phrases of its kind.
double ContainedQuestionShare(const std::vector<GroupPhrases>& groups);

}  // namespace rs
