#pragma once
// The game log, PROGRESS.CSV in the play folder: one line for every game
// played to its end, so that a teacher or a parent can follow a child's
// reading speed and comprehension over weeks. It is CSV as spreadsheets
// read it: UTF-8 (with a byte order mark, so that every spreadsheet takes
// it as UTF-8), CR LF line ends, a header line, and fields in double
// quotes when they hold a comma, a quote or a line end, a quote inside
// doubled. The game only ever appends, one whole line at a time, under
// the play folder's lock.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Platform.h"
#include "shell/screen/Game.h"

namespace rs {

inline constexpr char kProgressLogName[] = "PROGRESS.CSV";

// The header line, without its line end.
extern const char kProgressLogHeader[];

// One finished game, as its line holds it.
struct GameRecord {
  std::string when;             // ISO 8601 with the UTC offset: 2026-03-02T09:15:00+01:00
  std::string name;             // UTF-8
  int grade = 0;                // 1 to 6
  int sentences = 0;            // 15
  int correct = 0;
  int comprehensionTenths = 0;  // 866 for 86.6 %, cut as the report cuts it
  int startWpm = 0;             // reading speed at the start of the game
  int endWpm = 0;               // ... and at its end
  int averageWpm = 0;           // as the report shows it
  double score = 0.0;           // the ending score, as the report shows it
  std::size_t line = 0;         // where it stands in the file (reading)

  std::string Day() const { return when.substr(0, 10); }
};

// 2026-03-02T09:15:00+01:00 (Z-less: the offset is always written).
std::string IsoDateTime(const CalendarTime& t);

// The date and time of a log line: as the game writes it
// (2026-03-02T09:15:00+01:00), or as a spreadsheet writes it back
// (2026-03-02 09:15, 2026-03-02 09:15:00, 03/02/2026 09:15 month first
// unless the first number is above 12, 02.03.2026 09:15 day first, and
// 3/2/2026 9:15 AM), the latter as 2026-03-02T09:15:00 (the offset lost);
// nullopt when it is none of these.
std::optional<std::string> LogDateTime(std::string_view text);

// A CSV field: quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

// 86.6, 100.0, 0.0
std::string TenthsText(int tenths);

// The line of a record, with its CR LF.
std::string ProgressLogLine(const GameRecord& r);

// The record of the game that has just been played to its end: its
// counts, speeds and score as the report shows them, the name's code
// page 437 bytes as UTF-8.
GameRecord FinishedGameRecord(const GameState& s, const CalendarTime& when);

// Appends `line` (one whole line with its line end) to the log in
// `folder` under the folder lock, first creating the file with its header
// when there is none. Returns "" when the line is written, else why not
// ("Permission denied", "Disk full", "Not a file", ...); then the file is
// left as it was.
std::string AppendToProgressLog(const std::string& folder, const std::string& line);

// Appends `lines` (whole lines with their line ends) to the CSV log at
// `path` (as ResolveForWriting gives it), first writing the byte order
// mark and `header` when the file is empty or new (made group-writable in
// a shared folder). The caller holds the lock of the folder the file
// stands in. Returns "" when the lines are written, else why not; then
// the file is left as it was.
std::string AppendToCsvLogLocked(const std::string& path, const std::string& header, const std::string& lines);

// The round driver's call once a game's fifteenth sentence has been
// judged and counted: the game's line goes into PROGRESS.CSV and its
// missed sentences into MISSED.CSV (or both to the class). Never stops
// the game: the first failure is kept in g.gameLogProblem, for the
// program to tell after it has given the terminal back.
void LogFinishedGame(Game& g);

// The message that tells a failure to write the log.
std::string GameLogProblem(const std::string& reason);

// ---- Reading -------------------------------------------------------------

struct SkippedLine {
  std::size_t line = 0;
  std::string reason;
};

struct ProgressLogContents {
  std::vector<GameRecord> games;     // in the order of the file
  std::vector<SkippedLine> skipped;  // broken lines, and lines from elsewhere
};

// The fields of one CSV line (without its line end); nullopt when the
// quotes are broken.
std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line);

// The length in characters of valid UTF-8 text without control
// characters (C0, DEL, C1) or direction overrides; -1 when it is not.
int PrintableLength(std::string_view s);

// One line of the log (without its line end), or nullopt and why not.
std::optional<GameRecord> ParseProgressLine(std::string_view line, std::string& reason);

// What one line of the log (without its LF) is: a game's, a line passed
// over (a header, an empty line) or one skipped, with `reason`. The first
// line may begin with the byte order mark.
enum class LineKind { kGame, kPassedOver, kSkipped };
LineKind ClassifyProgressLine(std::string_view line, std::size_t lineNumber, GameRecord& record,
                              std::string& reason);

// Every line of a log: header lines and empty lines are passed over,
// anything else that is not a game's line is skipped with its reason.
ProgressLogContents ParseProgressLog(std::string_view bytes);

}  // namespace rs
