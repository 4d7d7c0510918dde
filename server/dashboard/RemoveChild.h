#pragma once
// Removing a child's data from a class: every game of the log of that name
// and grade, and every entry of that name in the grade's high-score table.
#include <string>
#include <vector>

#include "shell/screen/GameState.h"

namespace rs {

// Whether a stored log line (with its CR LF) is a game of the child
// `name` (UTF-8, compared exactly) in `grade`.
bool IsGameOf(const std::string& line, const std::string& name, int grade);
// How many of `lines` are games of that child.
long long CountGamesOf(const std::vector<std::string>& lines, const std::string& name, int grade);

// The confirmation page's body: what will go, and the form that removes it.
// `missed`: the games whose missed sentences are kept.
std::string RemoveConfirmBody(const std::string& name, int grade, long long games, int entries,
                              const std::string& tokenField, const std::string& base, long long missed = 0);
// The page after the removal: what went.
std::string RemovedBody(const std::string& name, int grade, long long games, int entries, const std::string& base,
                        long long missed = 0);

}  // namespace rs
