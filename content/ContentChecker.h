#pragma once
// The content checker: reads a folder of the game's content files (the
// phrase banks, the help pages and HIGH.DAT) the way the game reads them
// and reports, with file and line, everything that would stop the game,
// show wrongly or break a look-alike, and per grade the groups, the number
// of different sentences, the readability grade and the longest sentence.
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
};

// What the checker measured of one grade's phrase bank.
struct GradeFigures {
  int grade = 0;
  bool analysed = false;  // the game's loader took the two files
  std::string refusal;    // why not, when it did not
  int groups = 0;
  long distinctSentences = 0;  // the name counted as one noun phrase
  double readability = 0.0;    // Flesch-Kincaid grade level of those sentences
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

}  // namespace rs
