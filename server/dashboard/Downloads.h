#pragma once
// A class's downloads on the teachers' pages: its game log as the game
// writes PROGRESS.CSV (every cell a spreadsheet would take for a formula
// made harmless), and the progress report's web page of that log.
#include <string>
#include <string_view>
#include <vector>

namespace rs {

// A CSV field as the log writes it, but a field that begins with = + - @,
// a tab or CR is quoted with a ' before it, so that a spreadsheet shows it
// as text and never runs it as a formula.
std::string NeutralisedCsvField(std::string_view text);

// PROGRESS.CSV of a class's stored log lines: the byte order mark, the
// header, and each game's line as the game writes it (fields neutralised),
// in the order they came; lines that are no game's are left out.
std::string ClassProgressCsv(const std::vector<std::string>& lines);

// The page `readsprint --progress --html` makes of that log, counted to
// `today`; `className` says whose log it is.
std::string ClassReportHtml(const std::vector<std::string>& lines, const std::string& className,
                            const std::string& today);

// The body of the downloads page; `classHref` is /teacher/class/CODE.
std::string DownloadsHtml(const std::string& classHref, const std::string& code);

}  // namespace rs
