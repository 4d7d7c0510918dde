#include "results/ProgressLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console/CodePage437.h"
#include "console/Utf8.h"
#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "highscores/FolderLock.h"
#include "results/MissedLog.h"
#include "results/Report.h"
#include "shell/screen/GameRules.h"

namespace rs {

const char kProgressLogHeader[] =
    "Date,Name,Grade,Sentences,Correct,Comprehension %,Start speed (wpm),End speed (wpm),"
    "Average speed (wpm),Score";

namespace {

constexpr std::size_t kFields = 10;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v < 0 ? 0 : v % 100);
  return buf;
}

// The score in plain decimals, never with an exponent, in the fewest
// digits that read back as the same number: 300, 12345678, 4194304.5.
std::string ScoreText(double score) {
  char buf[40];
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, score);
    if (std::strtod(buf, nullptr) == score) break;
  }
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, score);
  const char* exponent = std::strchr(buf, 'e');
  const int decimals = std::max(0, digits - 1 - (exponent != nullptr ? std::atoi(exponent + 1) : 0));
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, score);
  std::string text(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, score);
  return text;
}

}  // namespace

std::string IsoDateTime(const CalendarTime& t) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d", t.year < 0 ? 0 : t.year % 10000);
  const int offset = t.utcOffsetMinutes;
  const int away = offset < 0 ? -offset : offset;
  return std::string(date) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + "T" + TwoDigits(t.hour) + ":" +
         TwoDigits(t.minute) + ":" + TwoDigits(t.second) + (offset < 0 ? "-" : "+") + TwoDigits(away / 60) +
         ":" + TwoDigits(away % 60);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string TenthsText(int tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string ProgressLogLine(const GameRecord& r) {
  std::string line = CsvField(r.when);
  line += ',' + CsvField(r.name);
  line += ',' + std::to_string(r.grade);
  line += ',' + std::to_string(r.sentences);
  line += ',' + std::to_string(r.correct);
  line += ',' + TenthsText(r.comprehensionTenths);
  line += ',' + std::to_string(r.startWpm);
  line += ',' + std::to_string(r.endWpm);
  line += ',' + std::to_string(r.averageWpm);
  line += ',' + ScoreText(r.score);
  line += "\r\n";
  return line;
}

GameRecord FinishedGameRecord(const GameState& s, const CalendarTime& when) {
  GameRecord r;
  r.when = IsoDateTime(when);
  r.name = Cp437ToUtf8(s.PlayerName);
  r.grade = s.Grade;
  r.sentences = s.SentenceNumber;
  r.correct = s.CorrectAnswers;
  r.comprehensionTenths = ComprehensionTenths(s.CorrectAnswers, s.SentenceNumber);
  r.startWpm = s.StartWpm;
  r.endWpm = s.Wpm;
  r.averageWpm = AverageWpm(s.WpmTotal, s.SentencesRead);
  r.score = static_cast<double>(s.Score);
  return r;
}

namespace {

// The log open for appending; closed with the object.
class AppendFile {
 public:
  explicit AppendFile(const std::string& path) {
    // Not blocking on the open: a pipe or device of that name is refused
    // below, not waited on.
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK;
    fd_ = OpenNoFollow(path, O_RDWR | flags);
    if (fd_ < 0 && errno == EACCES) {
      // A file one may write but not read: appended to without looking
      // at its last byte.
      fd_ = OpenNoFollow(path, O_WRONLY | flags);
      readable_ = false;
    }
    if (fd_ < 0) error_ = errno;
  }
  ~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }
  bool readable() const { return readable_; }
  // Closes it; the errno of a failure (a network share may tell one only now).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool readable_ = true;
};

}  // namespace

std::string AppendToCsvLogLocked(const std::string& path, const std::string& header, const std::string& lines) {
  AppendFile file(path);
  if (file.fd() < 0) return file.error() == ELOOP ? "Link owned by another user" : FileErrorCause(file.error());

  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return FileErrorCause(errno);
  if (!S_ISREG(st.st_mode)) return FileErrorCause(EISDIR);
  const off_t size = st.st_size;

  std::string bytes;
  if (size == 0) {
    ShareWithGroup(file.fd(), FolderPart(path));
    bytes = std::string(kByteOrderMark) + header + "\r\n";
  } else if (file.readable()) {
    // A line left unfinished (by a computer switched off in the middle of
    // a write) is ended, so that this one stands whole on its own.
    char last = '\n';
    ssize_t n = 0;
    while ((n = ::pread(file.fd(), &last, 1, size - 1)) < 0 && errno == EINTR) {
    }
    if (n == 1 && last != '\n') bytes = "\r\n";
  }
  bytes += lines;

  int error = WriteAll(file.fd(), bytes);
  if (error == 0 && ::fsync(file.fd()) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (error != 0) {
    // Nothing half written stays behind (when the file lets itself be cut
    // back; there is nothing more to try when it does not).
    [[maybe_unused]] const int cut = ::ftruncate(file.fd(), size);
    return FileErrorCause(error);
  }
  error = file.Close();
  if (error != 0) return FileErrorCause(error);
  return "";
}

std::string AppendToProgressLog(const std::string& folder, const std::string& line) {
  const DataFiles files(folder.empty() ? "." : folder);
  // Through the player's own links only: a classmate's link in a shared
  // folder must not make the game append to a file of the player's.
  const WritePlace place = ResolveForWriting(files.PathOf(kProgressLogName));
  if (!place.refusal.empty()) return place.refusal;
  // One computer at a time: the lines of games that end together on
  // computers sharing the log follow each other whole. The lock is the
  // high-score table's, on the folder the log really stands in (it may be
  // a link to a log a class shares).
  FolderLock lock(FolderPart(place.path));
  return AppendToCsvLogLocked(place.path, kProgressLogHeader, line);
}

std::string GameLogProblem(const std::string& reason) {
  return "Could not write the game log (" + reason + "): " + kProgressLogName;
}

void LogFinishedGame(Game& g) {
  g.lastGameWaiting = false;
  const GameRecord record = FinishedGameRecord(g.st, g.con.CalendarNow());
  const std::string line = ProgressLogLine(record);
  const std::string missed = MissedLogLines(FinishedGameMissed(g.st, record));
  if (g.classFolder != nullptr) {
    // The class's log: lines the server cannot take now wait on the
    // device and are sent later.
    g.lastGameWaiting = !g.classFolder->SendGame(line, missed);
    g.lastGameNotLogged = false;
    return;
  }
  GameLogsWritten written;
  try {
    written = AppendToGameLogs(g.files.Folder(), line, missed);
  } catch (const std::exception& e) {
    written.progress = e.what();
  }
  g.lastGameNotLogged = !written.progress.empty();
  if (g.gameLogProblem.empty()) {
    if (!written.progress.empty()) {
      g.gameLogProblem = GameLogProblem(written.progress);
    } else if (!written.missed.empty()) {
      g.gameLogProblem = MissedLogProblem(written.missed);
    }
  }
}

// ---- Reading -------------------------------------------------------------

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  fields.reserve(kFields);
  std::size_t i = 0;
  for (;;) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return std::nullopt;  // the quote never closes
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != ',') return std::nullopt;  // text after the closing quote
    } else {
      const std::size_t end = line.find(',', i);
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      field.assign(line.substr(i, stop - i));
      if (field.find('"') != std::string::npos) return std::nullopt;  // a stray quote
      i = stop;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the comma
    if (i == line.size()) {
      fields.emplace_back();
      break;
    }
  }
  return fields;
}

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// A whole number of at most 7 digits from lo to hi.
bool Whole(std::string_view s, int lo, int hi, int& out) {
  if (!AllDigits(s) || s.size() > 7) return false;
  int v = 0;
  for (char ch : s) v = v * 10 + (ch - '0');
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

bool Number2(std::string_view s, std::size_t at, int lo, int hi) {
  int v = 0;
  return at + 2 <= s.size() && Whole(s.substr(at, 2), lo, hi, v);
}

// 2026-03-02T09:15:00+01:00, or with Z for UTC.
bool IsIsoDateTime(std::string_view s) {
  if (s.size() != 25 && s.size() != 20) return false;
  int year = 0;
  if (!Whole(s.substr(0, 4), 1, 9999, year)) return false;
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':') return false;
  if (!Number2(s, 5, 1, 12) || !Number2(s, 8, 1, 31) || !Number2(s, 11, 0, 23) || !Number2(s, 14, 0, 59) ||
      !Number2(s, 17, 0, 60))
    return false;
  if (s.size() == 20) return s[19] == 'Z';
  return (s[19] == '+' || s[19] == '-') && Number2(s, 20, 0, 23) && s[22] == ':' && Number2(s, 23, 0, 59);
}

// A number of 1 to `digits` digits from `lo` to `hi` at the front of `s`,
// taken off it.
bool TakeNumber(std::string_view& s, std::size_t digits, int lo, int hi, int& out) {
  std::size_t n = 0;
  while (n < s.size() && n < digits && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0 || (n < s.size() && s[n] >= '0' && s[n] <= '9')) return false;
  if (!Whole(s.substr(0, n), lo, hi, out)) return false;
  s.remove_prefix(n);
  return true;
}

bool TakeChar(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}


// A time "H:MM", "HH:MM:SS", "9:48 AM" at the end of a date written back
// by a spreadsheet: the time as "HH:MM:SS", or "" when it is none.
std::string SpreadsheetTime(std::string_view s) {
  int hour = 0, minute = 0, second = 0;
  if (!TakeNumber(s, 2, 0, 23, hour) || !TakeChar(s, ':') || s.size() < 2 || !TakeNumber(s, 2, 0, 59, minute))
    return "";
  if (TakeChar(s, ':') && (s.size() < 2 || !TakeNumber(s, 2, 0, 60, second))) return "";
  if (s == " AM" || s == " am" || s == " PM" || s == " pm") {
    if (hour < 1 || hour > 12) return "";
    hour = hour % 12 + (s[1] == 'P' || s[1] == 'p' ? 12 : 0);
    s = {};
  }
  if (!s.empty()) return "";
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

}  // namespace

std::optional<std::string> LogDateTime(std::string_view s) {
  if (IsIsoDateTime(s)) return std::string(s);
  int a = 0, b = 0, year = 0, month = 0, day = 0;
  std::string_view rest = s;
  if (TakeNumber(rest, 4, 1000, 9999, year) && TakeChar(rest, '-')) {
    // 2026-11-02 09:48, 2026-11-02 09:48:00, 2026-11-02T09:48
    if (!TakeNumber(rest, 2, 1, 12, month) || !TakeChar(rest, '-') || !TakeNumber(rest, 2, 1, 31, day)) return std::nullopt;
    if (!TakeChar(rest, ' ') && !TakeChar(rest, 'T')) return std::nullopt;
  } else {
    // 11/02/2026 09:48 (month first, as a spreadsheet writes it unless the
    // first number cannot be a month), 25/02/2026 09:48, 02.11.2026 09:48
    rest = s;
    if (!TakeNumber(rest, 2, 1, 31, a) || rest.empty()) return std::nullopt;
    const char mark = rest[0];
    if ((mark != '/' && mark != '.') || !TakeChar(rest, mark) || !TakeNumber(rest, 2, 1, 31, b) ||
        !TakeChar(rest, mark) || !TakeNumber(rest, 4, 1000, 9999, year) || !TakeChar(rest, ' '))
      return std::nullopt;
    const bool dayFirst = mark == '.' || a > 12;
    day = dayFirst ? a : b;
    month = dayFirst ? b : a;
    if (month > 12) return std::nullopt;
  }
  const std::string time = SpreadsheetTime(rest);
  if (time.empty()) return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  return std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + "T" + time;
}

namespace {

// Tenths from "86.6", "100.0", "20" or "20.0".
bool Tenths(std::string_view s, int& out) {
  const std::size_t dot = s.find('.');
  int whole = 0, tenth = 0;
  if (dot == std::string_view::npos) {
    if (!Whole(s, 0, 100, whole)) return false;
  } else {
    if (!Whole(s.substr(0, dot), 0, 100, whole) || s.size() != dot + 2 || !Whole(s.substr(dot + 1), 0, 9, tenth))
      return false;
  }
  out = whole * 10 + tenth;
  return out <= 1000;
}

constexpr double kScoreLimit = 1e12;

// A score of at most 12 whole digits, with or without decimals.
bool Score(std::string_view s, double& out) {
  const std::size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  if (!AllDigits(whole) || whole.size() > 12) return false;
  if (dot != std::string_view::npos && !AllDigits(s.substr(dot + 1))) return false;
  out = std::strtod(std::string(s).c_str(), nullptr);
  // Below 10^12 once read: 999999999999.99999 is 10^12 as a number, which
  // the score's line could not hold again.
  return out < kScoreLimit;
}

// A field as a skipped line's reason quotes it: at most 40 bytes, bytes
// other than printable ASCII as '?'.
std::string ShownField(std::string_view s) {
  std::string out;
  for (char ch : s.substr(0, 40)) out += ch >= 0x20 && ch < 0x7F ? ch : '?';
  if (s.size() > 40) out += "...";
  return out;
}

}  // namespace

int PrintableLength(std::string_view s) {
  int count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const Utf8Char ch = DecodeUtf8(s.substr(i));
    if (ch.length == 0) return -1;
    const char32_t cp = ch.value;
    const std::size_t len = ch.length;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return -1;
    if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029)
      return -1;
    i += len;
    ++count;
  }
  return count;
}

namespace {

constexpr int kLongestName = 40;

}  // namespace

std::optional<GameRecord> ParseProgressLine(std::string_view line, std::string& reason) {
  // A line without quotes, as the game writes nearly every one, is split
  // in place; a line with quotes is unquoted field by field.
  std::optional<std::vector<std::string>> fields;
  std::array<std::string_view, kFields> f{};
  std::size_t count = 0;
  if (line.find('"') == std::string_view::npos) {
    for (std::size_t at = 0;; ++count) {
      const std::size_t comma = line.find(',', at);
      if (count < kFields) f[count] = line.substr(at, comma == std::string_view::npos ? line.size() - at : comma - at);
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
    ++count;
  } else {
    fields = SplitCsvLine(line);
    if (!fields) {
      reason = "broken quotes";
      return std::nullopt;
    }
    count = fields->size();
    for (std::size_t i = 0; i < count && i < kFields; ++i) f[i] = (*fields)[i];
  }
  if (count != kFields) {
    reason = std::to_string(count) + (count == 1 ? " field" : " fields") + ", not " + std::to_string(kFields);
    return std::nullopt;
  }
  GameRecord r;
  auto bad = [&](std::string what) {
    reason = std::move(what);
    return std::nullopt;
  };
  const auto speeds = [] { return " is not " + std::to_string(kSlowestWpm) + " to " + std::to_string(kFastestWpm); };
  auto when = LogDateTime(f[0]);
  if (!when)
    return bad("the date \"" + ShownField(f[0]) +
               "\" is not a date and time like 2026-03-02T09:15:00+01:00, 2026-03-02 09:15 or 03/02/2026 09:15");
  r.when = std::move(*when);
  const int nameLength = PrintableLength(f[1]);
  if (nameLength < 0) return bad("the name holds bytes that are not UTF-8 text");
  if (nameLength > kLongestName) return bad("the name is longer than 40 characters");
  r.name = f[1];
  if (!Whole(f[2], 1, 6, r.grade)) return bad("the grade is not 1 to 6");
  if (!Whole(f[3], 1, 1000, r.sentences)) return bad("the number of sentences is not 1 to 1000");
  if (!Whole(f[4], 0, r.sentences, r.correct)) return bad("the correct answers are not 0 to the number of sentences");
  if (!Tenths(f[5], r.comprehensionTenths)) return bad("the comprehension is not a percentage like 86.6");
  if (!Whole(f[6], kSlowestWpm, kFastestWpm, r.startWpm)) return bad("the start speed" + speeds());
  if (!Whole(f[7], kSlowestWpm, kFastestWpm, r.endWpm)) return bad("the end speed" + speeds());
  if (!Whole(f[8], kSlowestWpm, kFastestWpm, r.averageWpm)) return bad("the average speed" + speeds());
  if (!Score(f[9], r.score)) return bad("the score is not a number");
  return r;
}

LineKind ClassifyProgressLine(std::string_view line, std::size_t lineNumber, GameRecord& record,
                              std::string& reason) {
  if (lineNumber == 1 && line.substr(0, 3) == kByteOrderMark) line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line == kProgressLogHeader) return LineKind::kPassedOver;
  if (line.find('\r') != std::string_view::npos) {
    // Written by something else: a file whose lines end with CR alone
    // reads as one line.
    reason = "its line ends are CR alone, not CR LF";
    return LineKind::kSkipped;
  }
  auto parsed = ParseProgressLine(line, reason);
  if (!parsed) return LineKind::kSkipped;
  record = std::move(*parsed);
  record.line = lineNumber;
  return LineKind::kGame;
}

ProgressLogContents ParseProgressLog(std::string_view bytes) {
  ProgressLogContents out;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    GameRecord record;
    std::string reason;
    switch (ClassifyProgressLine(line, lineNumber, record, reason)) {
      case LineKind::kGame:
        out.games.push_back(std::move(record));
        break;
      case LineKind::kSkipped:
        out.skipped.push_back({lineNumber, std::move(reason)});
        break;
      case LineKind::kPassedOver:
        break;
    }
  }
  return out;
}

}  // namespace rs
