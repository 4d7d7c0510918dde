#pragma once
// The content checker: reads a folder of the game's content files (the
// phrase banks, the help pages and HIGH.DAT) the way the game reads them
// and reports, with file and line, everything that would stop the game,
// show wrongly or break a look-alike, and per grade the groups, the number
// of different sentences, their length and readability and the longest
// sentence.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "content/checker/Measures.h"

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
  // Per file whose check stopped at a limit (a phrase, a line too many, a
  // file over the size the game reads), the lines after it not checked.
  std::map<std::string, long> unchecked;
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
// Prints the sentences of each group of grade `grade` (0: every grade)
// with the child's name as SAM, for a teacher to read through. Returns 0,
// or 1 when a grade's files cannot be read (the cause on stderr).
int ListSentences(const std::string& folder, int grade, std::FILE* out);
// The checker as a command: [--check] [--list [GRADE]] [FOLDER] (the current folder when
// none is given). Returns the exit status: 0 without errors, 1 with
// errors, 2 for a wrong command line.
int CheckMain(int argc, char** argv);

}  // namespace rs
