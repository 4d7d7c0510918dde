/*
 * Turns the sentences missed in a finished game into CSV lines, appends them to a log of their own
 * after the progress log, and reads such lines back. When writing, FinishedGameMissed builds the
 * records, MissedLogLines makes them text, and AppendToGameLogs takes that text ready made. When
 * reading, ParseMissedLine judges a single line for two callers: ParseMissedLog goes through a
 * whole log and passes over bad lines with a reason, while ParseGameMissedLines takes the lines of
 * one game and refuses them all at the first fault.
 */
#include "results/MissedLog.h"

#include <optional>

#include "console/CodePage437.h"
#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "highscores/FolderLock.h"
#include "shell/screen/GameRules.h"

namespace rs {

// ParseMissedLog knows a header line by comparing it with this exact text, so after a change here
// the header of an older log would be listed among the skipped lines.
const char kMissedLogHeader[] = "Date and time,Name,Grade,Reading check,Seconds,Sentence,Shown,Chosen";

namespace {

// Must agree with the columns of the header, the order in MissedLogLine and the indexes used in
// ParseMissedLine.
constexpr std::size_t kFields = 8;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kLongestName = 40;
constexpr int kLongestSentence = 255;
// A game may stand still at the menu for days; a week is more than any.
constexpr int kMostSeconds = 7 * 24 * 3600;

// A whole number of at most 7 digits from lo to hi.
bool Whole(std::string_view s, int lo, int hi, int& out) {
  // Seven digits keep v at 9999999 or less, so the sum below cannot overflow an int. Leading zeros
  // pass ("007" is 7); signs and spaces do not. `out` is set only on success.
  if (s.empty() || s.size() > 7) return false;
  int v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

std::string MissedLogLine(const MissedRecord& r) {
  std::string line = CsvField(r.when);
  line += ',' + CsvField(r.name);
  line += ',' + std::to_string(r.grade);
  line += r.readingCheck ? ",ON" : ",OFF";
  line += ',' + std::to_string(r.seconds);
  line += ',';
  // A record without a sentence number leaves this field empty, which ParseMissedLine reads as a
  // game with nothing missed.
  if (r.sentence > 0) line += std::to_string(r.sentence);
  line += ',' + CsvField(r.shown);
  line += ',' + CsvField(r.chosen);
  line += "\r\n";
  return line;
}

// Rounds to the nearest second, halves up: 1499 ms gives 1 and 1500 ms gives 2. The cap at
// kMostSeconds keeps the value within what ParseMissedLine accepts.
int PlayingSeconds(const GameState& s) {
  const Time took = s.LastAnswerAt - s.FirstShownAt;
  if (took <= 0) return 0;
  const Time second = 1000 * kNanosPerMilli;
  const Time seconds = (took + second / 2) / second;
  return seconds > kMostSeconds ? kMostSeconds : static_cast<int>(seconds);
}

std::vector<MissedRecord> FinishedGameMissed(const GameState& s, const GameRecord& game) {
  MissedRecord base;
  base.when = game.when;
  base.name = game.name;
  base.grade = game.grade;
  base.readingCheck = s.ReadingCheck;
  base.seconds = PlayingSeconds(s);
  std::vector<MissedRecord> records;
  for (const MissedSentence& m : s.MissedSentences) {
    // Keeps the list below kMostMissedLines, the count beyond which ParseGameMissedLines refuses
    // the text.
    if (records.size() + 1 >= kMostMissedLines) break;
    MissedRecord r = base;
    r.sentence = m.Number;
    // The game's texts are in code page 437, but the log is UTF-8, and the reader refuses anything
    // else.
    r.shown = Cp437ToUtf8(m.Shown);
    r.chosen = Cp437ToUtf8(m.Chosen);
    records.push_back(std::move(r));
  }
  // A game without a miss still leaves one line, holding its time, name, grade and seconds.
  if (records.empty()) records.push_back(base);
  return records;
}

std::string MissedLogLines(const std::vector<MissedRecord>& records) {
  std::string lines;
  for (const MissedRecord& r : records) lines += MissedLogLine(r);
  return lines;
}

// The progress line goes first, and when it fails the missed sentences are not tried. An empty
// `missed` therefore means success only if `progress` is empty too.
GameLogsWritten AppendToGameLogs(const std::string& folder, const std::string& line, const std::string& missedLines) {
  GameLogsWritten written;
  const DataFiles files(folder.empty() ? "." : folder);
  // Through the player's own links only, each file locked in the folder
  // it really stands in (see AppendToProgressLog).
  const WritePlace progress = ResolveForWriting(files.PathOf(kProgressLogName));
  if (!progress.refusal.empty()) {
    written.progress = progress.refusal;
    return written;
  }
  std::optional<FolderLock> lock;
  lock.emplace(FolderPart(progress.path));
  written.progress = AppendToCsvLogLocked(progress.path, kProgressLogHeader, line);
  if (!written.progress.empty() || missedLines.empty()) return written;
  const WritePlace missed = ResolveForWriting(files.PathOf(kMissedLogName));
  if (!missed.refusal.empty()) {
    written.missed = missed.refusal;
    return written;
  }
  // Logs in one folder share the lock already held. Otherwise the first lock is let go before the
  // second is taken, so no game holds one folder while it waits for another.
  if (FolderPart(missed.path) != FolderPart(progress.path)) {
    lock.reset();
    lock.emplace(FolderPart(missed.path));
  }
  written.missed = AppendToCsvLogLocked(missed.path, kMissedLogHeader, missedLines);
  return written;
}

std::string MissedLogProblem(const std::string& reason) {
  return "Could not write the missed sentences (" + reason + "): " + kMissedLogName;
}

// ---- Reading -------------------------------------------------------------

namespace {

// The sentence's text: valid UTF-8 without control characters, 1 to 255
// characters (0 to 255 when `mayBeEmpty`).
bool SentenceText(std::string_view s, bool mayBeEmpty) {
  // PrintableLength is negative for text it refuses, so such text fails even when `mayBeEmpty`.
  const int length = PrintableLength(s);
  return length >= (mayBeEmpty ? 0 : 1) && length <= kLongestSentence;
}

}  // namespace

// Gives the first fault found in `reason`, which is left alone when the line is good.
std::optional<MissedRecord> ParseMissedLine(std::string_view line, std::string& reason) {
  auto bad = [&](std::string what) {
    reason = std::move(what);
    return std::nullopt;
  };
  const std::optional<std::vector<std::string>> fields = SplitCsvLine(line);
  if (!fields) return bad("broken quotes");
  const std::vector<std::string>& f = *fields;
  // Checked before any field is used, since the indexes 0 to 7 below rely on it.
  if (f.size() != kFields)
    return bad(std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields") + ", not " +
               std::to_string(kFields));
  MissedRecord r;
  std::optional<std::string> when = LogDateTime(f[0]);
  if (!when) return bad("the date and time is not one like 2026-03-02T09:15:00+01:00");
  r.when = std::move(*when);
  const int nameLength = PrintableLength(f[1]);
  if (nameLength < 0) return bad("the name holds bytes that are not UTF-8 text");
  if (nameLength > kLongestName) return bad("the name is longer than 40 characters");
  r.name = f[1];
  if (!Whole(f[2], 1, kGrades, r.grade)) return bad("the grade is not 1 to 6");
  if (f[3] == "ON") {
    r.readingCheck = true;
  } else if (f[3] != "OFF") {
    return bad("the reading check is not ON or OFF");
  }
  if (!Whole(f[4], 0, kMostSeconds, r.seconds))
    return bad("the seconds are not a whole number from 0 to " + std::to_string(kMostSeconds));
  if (f[5].empty()) {
    // A game with nothing missed.
    if (!f[6].empty() || !f[7].empty()) return bad("a sentence's texts without its number");
    return r;
  }
  if (!Whole(f[5], 1, kSentencesPerGame, r.sentence))
    return bad("the sentence is not 1 to " + std::to_string(kSentencesPerGame));
  if (!SentenceText(f[6], false)) return bad("the sentence shown is not 1 to 255 characters of UTF-8 text");
  if (!SentenceText(f[7], true)) return bad("the sentence chosen is not up to 255 characters of UTF-8 text");
  r.shown = f[6];
  r.chosen = f[7];
  return r;
}

MissedLogContents ParseMissedLog(std::string_view bytes) {
  MissedLogContents out;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    // A last line without its LF is still read.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // The mark must go before the comparison with the header, or a marked header would count as a
    // bad line.
    if (lineNumber == 1 && line.substr(0, 3) == kByteOrderMark) line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == kMissedLogHeader) continue;
    std::string reason;
    // One CR at the end was taken off above. A CR still inside means that several lines ran
    // together as one.
    if (line.find('\r') != std::string_view::npos) {
      out.skipped.push_back({lineNumber, "its line ends are CR alone, not CR LF"});
      continue;
    }
    std::optional<MissedRecord> record = ParseMissedLine(line, reason);
    if (!record) {
      out.skipped.push_back({lineNumber, std::move(reason)});
      continue;
    }
    // Blank lines and headers are counted too, so this is the line's place in the log itself.
    record->line = lineNumber;
    out.lines.push_back(std::move(*record));
  }
  return out;
}

std::optional<std::vector<MissedRecord>> ParseGameMissedLines(std::string_view bytes, std::string& reason) {
  std::vector<MissedRecord> records;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find('\n', pos);
    // The test for end == pos comes before bytes[end - 1], which for an LF at the very start would
    // read in front of the text. Blank lines are refused here, unlike in ParseMissedLog.
    if (end == std::string_view::npos || end == pos || bytes[end - 1] != '\r') {
      reason = "line " + std::to_string(records.size() + 1) + " does not end CR LF";
      return std::nullopt;
    }
    const std::string_view line = bytes.substr(pos, end - 1 - pos);
    pos = end + 1;
    // Tested before the line is parsed: exactly kMostMissedLines lines pass, and one more refuses
    // them all.
    if (records.size() == kMostMissedLines) {
      reason = "more than " + std::to_string(kMostMissedLines) + " lines";
      return std::nullopt;
    }
    std::string why;
    std::optional<MissedRecord> record = ParseMissedLine(line, why);
    if (!record) {
      reason = "line " + std::to_string(records.size() + 1) + ": " + why;
      return std::nullopt;
    }
    if (!records.empty()) {
      const MissedRecord& first = records.front();
      // Time, name and grade together mark a game; the reading check and the seconds are not
      // compared.
      if (record->when != first.when || record->name != first.name || record->grade != first.grade) {
        reason = "line " + std::to_string(records.size() + 1) + " is of another game than line 1";
        return std::nullopt;
      }
    }
    record->line = records.size() + 1;
    records.push_back(std::move(*record));
  }
  // Empty input is a fault, as even a game without a miss has its one line.
  if (records.empty()) {
    reason = "no lines";
    return std::nullopt;
  }
  return records;
}

}  // namespace rs
