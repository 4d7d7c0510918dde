#pragma once
// MISSED.CSV beside the game log: the sentences a child answered wrongly
// or not in time, so that a teacher can see which ones. PROGRESS.CSV keeps
// its own fields (games that schools already have read it, and refuse a
// line with more); this file holds the rest, with the same conventions:
// UTF-8 with a byte order mark, CR LF, a header line, CSV quoting, whole
// lines appended under the play folder's lock, right after the game's
// line in PROGRESS.CSV. A line finds its game there by the date and time,
// the name and the grade, which are exactly the game's.
//
// One line per missed sentence; a game with none missed has one line with
// the sentence's three fields empty, so that every game's reading check
// and playing time are kept.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/ProgressLog.h"
#include "shell/screen/Game.h"

namespace rs {

inline constexpr char kMissedLogName[] = "MISSED.CSV";

// The header line, without its line end.
extern const char kMissedLogHeader[];

// The most lines one game has: one for each sentence.
inline constexpr std::size_t kMostMissedLines = 16;

struct MissedRecord {
  std::string when;           // the game's, as its PROGRESS.CSV line has it
  std::string name;           // UTF-8
  int grade = 0;              // 1 to 6
  bool readingCheck = false;  // the setting during the game
  int seconds = 0;            // from the first sentence shown to the last answer
  int sentence = 0;           // 1 to 15; 0 on the line of a game with none missed
  std::string shown;          // the sentence shown (UTF-8)
  std::string chosen;         // the sentence chosen; "" when the time ran out
  std::size_t line = 0;       // where it stands in the file (reading)
};

// The line of a record, with its CR LF.
std::string MissedLogLine(const MissedRecord& r);

// The whole seconds from the first sentence shown to the last answer of
// the game in `s`, halves rounded up.
int PlayingSeconds(const GameState& s);

// The lines of the game just played to its end (`game`: its PROGRESS.CSV
// record): one per missed sentence, or the one of a game with none.
std::vector<MissedRecord> FinishedGameMissed(const GameState& s, const GameRecord& game);

// The lines of those records, one after another.
std::string MissedLogLines(const std::vector<MissedRecord>& records);

// Appends the game's `line` to PROGRESS.CSV in `folder` and then
// `missedLines` (whole lines) to MISSED.CSV beside it, without another
// game's lines coming in between: under one lock of the folder (or, when
// a link puts MISSED.CSV in another folder, under that folder's lock next).
// MISSED.CSV is only written once the game's line is. `progress` and
// `missed` say "" when the file is written, else why not.
struct GameLogsWritten {
  std::string progress;
  std::string missed;
};
GameLogsWritten AppendToGameLogs(const std::string& folder, const std::string& line, const std::string& missedLines);

// The message that tells a failure to write MISSED.CSV.
std::string MissedLogProblem(const std::string& reason);

// ---- Reading -------------------------------------------------------------

// One line of MISSED.CSV (without its line end), or nullopt and why not.
std::optional<MissedRecord> ParseMissedLine(std::string_view line, std::string& reason);

struct MissedLogContents {
  std::vector<MissedRecord> lines;   // in the order of the file
  std::vector<SkippedLine> skipped;  // broken lines, and lines from elsewhere
};

// Every line of MISSED.CSV: the header (after the byte order mark) and
// empty lines are passed over, any other line that is not one of the
// file's is skipped with its reason.
MissedLogContents ParseMissedLog(std::string_view bytes);

// The lines of one game as a device sends them to its class: 1 to 16
// lines, each ending CR LF, each read by ParseMissedLine, all of one game
// (the same date and time, name and grade). nullopt and why not.
std::optional<std::vector<MissedRecord>> ParseGameMissedLines(std::string_view bytes, std::string& reason);

}  // namespace rs
