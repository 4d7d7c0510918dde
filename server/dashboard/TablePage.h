#pragma once
// A class's high-score tables on the teachers' pages: each grade's five
// entries as the children see them in the game, and the teacher's changes
// to them (an entry removed, a grade put back to the shipped table).
#include <optional>
#include <string>
#include <vector>

#include "shell/screen/GameState.h"

namespace rs {

// One entry as the teacher sees it: place 1 is the best.
struct TableEntry {
  int place = 0;
  Text name;  // code page 437 bytes, as HIGH.DAT holds them
  float score = 0.0f;
};
// The grade's five entries, the best first.
std::vector<TableEntry> GradeEntries(const HighScoreTable& table, int grade);
// A score as the game writes it on the screen, without its blanks ("600").
std::string ScoreShown(float score);

// Removes the entry at `place` (1 to 5) of `grade`: the entries below it
// move up and the freed last place gets the best entry of the shipped
// table's grade that is not in the table and does not rank above the new
// fourth, or else a blank entry (no name, score 0: every score beats it).
void RemoveTableEntry(HighScoreTable& table, const HighScoreTable& shipped, int grade, int place);
// Puts the shipped table's five entries of `grade` back.
void ResetTableGrade(HighScoreTable& table, const HighScoreTable& shipped, int grade);
// Removes every entry of `grade` whose name, shown as the game shows it, is
// `utf8Name`; how many went.
int RemoveNamedEntries(HighScoreTable& table, const HighScoreTable& shipped, int grade, const std::string& utf8Name);
// How many entries of `grade` are named `utf8Name` (as RemoveNamedEntries compares).
int CountNamedEntries(const HighScoreTable& table, int grade, const std::string& utf8Name);

// The shipped table: HIGH.DAT of the shipped content folder, read by the
// game's strict reader; nullopt when it cannot be read.
std::optional<HighScoreTable> ReadShippedTable(const std::string& contentFolder);

// The grade's table drawn as the game draws it under a new high score: a
// 40-column block of text in the game's colours and glyphs (HTML, every
// character escaped).
std::string TableScreenHtml(const HighScoreTable& table, int grade);
// CSS for the blocks of TableScreenHtml.
std::string TableScreenCss();

// The body of the table page: per grade the block, and per entry a form
// "Remove" (posting `token`, `grade`, `place`, `name` and `score`), and a
// form "Reset this grade". `tokenField`: the form's hidden token field;
// `base`: the class's address (/teacher/class/CODE); `note`: a message
// shown at the top ("" for none), HTML.
std::string TablePageBody(const HighScoreTable& table, long long version, const std::string& tokenField,
                          const std::string& base, const std::string& note);

// A teacher's change to the table, read from a form's fields. `Apply`
// changes `table`; it returns "" when done, else why not (a stale form: the
// entry at the place is not the one the form showed).
struct TableChange {
  enum class Kind { kRemove, kReset } kind = Kind::kRemove;
  int grade = 0;
  int place = 0;
  std::string name;   // as the form showed it (UTF-8)
  std::string score;  // as the form showed it (ScoreShown)
  std::string Apply(HighScoreTable& table, const HighScoreTable& shipped) const;
};

}  // namespace rs
