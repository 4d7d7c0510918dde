/*
 * Turns the game log into a progress report, as text with bar charts or as a web page, where a
 * child is a pair of name and grade. RunProgressCommand opens the log once, fixes how many of its
 * bytes count, and reads them in passes through ReadLog and LineCutter. The first pass fills the
 * summaries; a later one fills each ChartSeries, which must know its number of games beforehand.
 * For the web page WritePageTo makes that later pass and may spool table rows to a temporary file,
 * so no pass keeps the games in memory. GroupByChild and ProgressText work on records already
 * loaded.
 */
#include "results/ProgressReport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <utility>

#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "highscores/FolderLock.h"
#include "results/MissedLog.h"
#include "results/ProgressHtml.h"

namespace rs {

// The games may stand out of time order, so all of them are compared. Days written as YYYY-MM-DD
// sort as text in date order. front() needs at least one game.
std::string ChildProgress::FirstDay() const {
  std::string day = games.front().Day();
  for (const auto& g : games) day = std::min(day, g.Day());
  return day;
}

std::string ChildProgress::LastDay() const {
  std::string day = games.front().Day();
  for (const auto& g : games) day = std::max(day, g.Day());
  return day;
}

int ChildProgress::BestSpeed() const {
  int best = 0;
  for (const auto& g : games) best = std::max(best, g.averageWpm);
  return best;
}

// Takes the tail of the games, oldest first: with 7 games and a count of 5 it starts at index 2.
// With fewer games than asked for it returns them all.
std::vector<int> ChildProgress::LastComprehension(std::size_t count) const {
  std::vector<int> out;
  const std::size_t from = games.size() > count ? games.size() - count : 0;
  for (std::size_t i = from; i < games.size(); ++i) out.push_back(games[i].comprehensionTenths);
  return out;
}

// Folds one game into the running summary, so that the caller need not keep the game. Games must
// come in the order of the log, because the last speed, the last game's day and the last
// comprehensions are simply those added most recently.
void ChildSummary::Add(const GameRecord& game) {
  const std::string day = game.Day();
  if (games == 0) {
    // The first game has to set the days before the min and max below: an empty firstDay sorts
    // before every date and would stay the minimum for good.
    name = game.name;
    grade = game.grade;
    firstDay = lastDay = firstGameDay = day;
  }
  ++games;
  firstDay = std::min(firstDay, day);
  lastDay = std::max(lastDay, day);
  // This follows the order of the file, while lastDay follows the calendar. The two differ when a
  // line with an earlier date stands later in the log.
  lastGameDay = day;
  lastSpeed = game.averageWpm;
  bestSpeed = std::max(bestSpeed, game.averageWpm);
  // A window of the last five games: the oldest drops out before the sixth goes in, so the vector
  // stays oldest first.
  if (lastComprehension.size() == 5) lastComprehension.erase(lastComprehension.begin());
  lastComprehension.push_back(game.comprehensionTenths);
  // A log is written in time order, so a day is nearly always the last one
  // or a new one after it.
  if (const std::optional<int> number = DayNumber(day)) {
    // The days are kept ascending and without duplicates, which both the comparison with back()
    // and the binary search below rely on. A day that DayNumber refuses is left out here, though
    // its game still counts above.
    if (days.empty() || *number > days.back()) {
      days.push_back(*number);
    } else if (*number != days.back()) {
      // An earlier day than the last one: find its place and insert it only if it is not there
      // yet.
      const auto at = std::lower_bound(days.begin(), days.end(), *number);
      if (at == days.end() || *at != *number) days.insert(at, *number);
    }
  }
}

// Counts days from 1970-01-01, so that days can be compared and subtracted as integers. It reads
// only the first ten characters, so a longer text that begins with a date is accepted too;
// anything without digits and dashes in their places gives nullopt.
std::optional<int> DayNumber(std::string_view day) {
  if (day.size() < 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      if (day[i] < '0' || day[i] > '9') return std::nullopt;
      parts[k] = parts[k] * 10 + (day[i] - '0');
    }
  const int m = parts[1], d = parts[2];
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // Days from the civil calendar's 0000-03-01, then from 1970-01-01.
  const int y = parts[0] - (m <= 2 ? 1 : 0);
  // The Gregorian calendar repeats every 400 years, which are 146097 days; yoe is the year within
  // that cycle. Years are counted from March, so January and February belong to the year before
  // and a leap day falls at the very end of a year.
  const int era = y / 400;
  const int yoe = y - era * 400;
  // The month is renumbered from March as 0 to February as 11, and (153 * month + 2) / 5 gives the
  // days before it: 0 for March, 31 for April, 61 for May.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2026-03-02 the era is 5, yoe
  // 26, doy 1 and doe 9490 + 6 - 0 + 1 = 9497, which gives 730485 + 9497 - 719468 = 20514.
  return era * 146097 + doe - 719468;
}

std::string LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "";
  char text[40];  // room for any int, as the compiler counts
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

// Name and grade are set again after the loop, so that they are right even for a child without
// games, where Add never ran.
ChildSummary SummaryOf(const ChildProgress& child) {
  ChildSummary summary;
  for (const GameRecord& g : child.games) summary.Add(g);
  summary.name = child.name;
  summary.grade = child.grade;
  return summary;
}

// Makes one column for each game when they fit, else as many columns as there is room for. No room
// or no games leaves the vectors empty, and Add then does nothing.
ChartSeries::ChartSeries(std::size_t games, std::size_t columns, std::size_t dayEvery)
    : games_(games), columns_(columns), dayEvery_(dayEvery) {
  const std::size_t n = games <= columns ? games : columns;
  speed_.assign(n, 0.0);
  comprehension_.assign(n, 0.0);
  count_.assign(n, 0);
}

void ChartSeries::Add(const GameRecord& game) {
  // Games beyond the announced number are ignored: the columns were laid out for games_ of them,
  // and one more would index past the end or weigh on the last column.
  if (seen_ >= games_ || speed_.empty()) return;
  const std::size_t i = seen_++;
  if (games_ <= columns_) {
    column_ = i;
  } else {
    // Column c holds the games from n * c / columns on.
    while (column_ + 1 < columns_ && games_ * (column_ + 1) / columns_ <= i) ++column_;
  }
  // Columns hold sums and a count; the averages are taken only when they are asked for. With 10
  // games on 4 columns the columns start at games 0, 2, 5 and 7, so they gather 2, 3, 2 and 3
  // games.
  speed_[column_] += game.averageWpm;
  comprehension_[column_] += game.comprehensionTenths / 10.0;
  ++count_[column_];
  // Every dayEvery_-th game, beginning with the first, leaves its column and day as a label; 0
  // turns the labels off and also keeps the remainder from dividing by zero.
  if (dayEvery_ > 0 && i % dayEvery_ == 0) days_.emplace_back(column_, game.Day());
}

// The average of each column. A column that no game has reached yet gives 0.0 instead of a
// division by zero.
std::vector<double> ChartSeries::Speeds() const {
  std::vector<double> out;
  for (std::size_t c = 0; c < speed_.size(); ++c) out.push_back(count_[c] ? speed_[c] / static_cast<double>(count_[c]) : 0.0);
  return out;
}

std::vector<double> ChartSeries::Comprehension() const {
  std::vector<double> out;
  for (std::size_t c = 0; c < comprehension_.size(); ++c)
    out.push_back(count_[c] ? comprehension_[c] / static_cast<double>(count_[c]) : 0.0);
  return out;
}

namespace {

// The form in which names are compared: ASCII letters in capitals, spaces at both ends cut. Bytes
// of other UTF-8 letters stay as they are, so accented letters still have to match exactly.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  std::size_t start = 0, end = out.size();
  while (start < end && out[start] == ' ') ++start;
  while (end > start && out[end - 1] == ' ') --end;
  return out.substr(start, end - start);
}

}  // namespace

// The map sorts the children by name, byte by byte, then by grade. A child who changes grade
// therefore appears once for each grade.
std::vector<ChildProgress> GroupByChild(const std::vector<GameRecord>& games, const std::string& onlyName) {
  std::map<std::pair<std::string, int>, ChildProgress> children;
  const std::string wanted = Folded(onlyName);
  for (const auto& g : games) {
    // The filter ignores case but the grouping below does not: asking for "anna" finds both "Anna"
    // and "ANNA", and they stay two children.
    if (!onlyName.empty() && Folded(g.name) != wanted) continue;
    ChildProgress& child = children[{g.name, g.grade}];
    child.name = g.name;
    child.grade = g.grade;
    child.games.push_back(g);
  }
  std::vector<ChildProgress> out;
  out.reserve(children.size());
  for (auto& [key, child] : children) out.push_back(std::move(child));
  return out;
}

namespace {

// The eighths of a cell, from empty to full.
const char* const kBlocks[9] = {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr int kChartRows = 4;
constexpr int kLabelWidth = 6;  // "  1000"
// Two cells wide but four bytes long, so widths are reckoned as kLabelWidth + 2 and not from the
// size of the string.
const char kAxis[] = " \u2502";  // " │"

// Pads by bytes, which equals cells only for ASCII text such as the number labels. A text already
// too long is returned whole.
std::string RightAligned(const std::string& text, int width) {
  const int pad = width - static_cast<int>(text.size());
  return pad > 0 ? std::string(static_cast<std::size_t>(pad), ' ') + text : text;
}

// Bars of the values on a scale of 0 to top, each `barWidth` cells wide
// with `gap` blank cells after it; the top row's label is `top`.
std::string Bars(const std::vector<double>& values, double top, int barWidth, int gap) {
  std::string out;
  // Each cell can be filled in eighths, so four rows give 32 levels. A value of 86.6 on a top of
  // 100 becomes 27.7, rounded to 28: three full cells and a half one above them.
  const int levels = kChartRows * 8;
  std::vector<int> heights;
  for (double v : values) {
    int h = static_cast<int>(std::lround(v / top * levels));
    if (v > 0.0 && h == 0) h = 1;  // a game is never invisible
    // The clamp holds a value above the scale at the full height, as for speeds over the largest
    // top that SpeedScaleTop gives.
    heights.push_back(std::clamp(h, 0, levels));
  }
  for (int row = kChartRows - 1; row >= 0; --row) {
    std::string label = row == kChartRows - 1 ? std::to_string(static_cast<int>(top)) : (row == 0 ? "0" : "");
    out += RightAligned(label, kLabelWidth) + kAxis;
    for (int h : heights) {
      // The part of the bar that falls in this row. Height 28 gives 28 - 24 = 4 eighths in the top
      // row and 8, a full cell, in the three below.
      const int fill = std::clamp(h - row * 8, 0, 8);
      for (int k = 0; k < barWidth; ++k) out += kBlocks[fill];
      out += std::string(static_cast<std::size_t>(gap), ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Blanks at the end of the row were cut just before; the axis character is not a space, so the
    // cutting cannot run on into the label or the row above.
    out += '\n';
  }
  return out;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Picks the smallest round top that holds the fastest value, four steps high to go with the four
// chart rows: 130 does not fit under 4 * 30 = 120, so the top is 160. With nothing but zeros it is
// still 20, which keeps Bars from dividing by zero.
int SpeedScaleTop(double fastest) {
  static const int kSteps[] = {5, 10, 15, 20, 25, 30, 40, 50, 60, 75, 100, 125, 150, 200, 250};
  for (int step : kSteps)
    if (4 * step >= fastest) return 4 * step;
  return 1000;
}

// The number of bars that fit: 80 - 8 - 1 = 71 on a terminal of 80 columns. Below 10, that is on a
// width under 19, it returns 0 and the chart is left out. A ChartSeries for the text report must
// be made with this same number, or its bars will not fit the layout in ProgressChart.
std::size_t ChartColumns(int width) {
  const int room = width - (kLabelWidth + 2) - 1;  // the last column stays free
  return room < 10 ? 0 : static_cast<std::size_t>(room);
}

std::string ProgressChart(const ChildProgress& child, int width) {
  const std::size_t room = ChartColumns(width);
  ChartSeries series(child.games.size(), room);
  for (const GameRecord& g : child.games) series.Add(g);
  return ProgressChart(SummaryOf(child), series, width);
}

std::string ProgressChart(const ChildSummary& child, const ChartSeries& series, int width) {
  const std::size_t n = child.games;
  const int first = kLabelWidth + 2;  // the bars start after the label and the axis
  const std::size_t room = ChartColumns(width);
  // Also the guard for max_element below, which may not be dereferenced on an empty vector. A
  // series that reports another number of games than the summary is not drawn.
  if (n == 0 || room == 0 || series.Games() != n) return "";
  const std::vector<double> speed = series.Speeds(), comprehension = series.Comprehension();
  int barWidth = 1, gap = 0;
  std::string span = n == 1 ? "game 1" : "games 1 to " + std::to_string(n);
  if (n <= room) {
    // Each game gets up to three cells, the last of them a gap when there are at least two. On 71
    // cells, 20 games get bars of 2 with a gap of 1, 30 games bars of 1 with a gap, and 50 games
    // bars of 1 without.
    const int per = std::min(3, static_cast<int>(room) / static_cast<int>(n));
    barWidth = per == 1 ? 1 : per - 1;
    gap = per == 1 ? 0 : 1;
  } else {
    // Rounded up, and only about right: 100 games on 71 columns are announced as 2 a column, while
    // some columns hold a single game.
    const std::size_t perColumn = (n + room - 1) / room;
    span += ", about " + std::to_string(perColumn) + " a column";
  }
  // The cells that the bars cover, without the gap after the last one; the last date is aligned to
  // this right edge.
  const int columns = static_cast<int>(speed.size()) * (barWidth + gap) - gap;

  std::string out;
  out += "  Reading speed (words per minute), " + span + ":\n";
  out += Bars(speed, SpeedScaleTop(*std::max_element(speed.begin(), speed.end())), barWidth, gap);
  out += "  Comprehension (%):\n";
  out += Bars(comprehension, 100.0, barWidth, gap);
  // The first and the last day under the bars.
  const std::string& firstDay = child.firstGameDay;
  // These are the days of the first and the last bar in the order of the log, not the earliest and
  // latest days shown in the heading.
  const std::string& lastDay = child.lastGameDay;
  std::string dates = std::string(static_cast<std::size_t>(first), ' ') + firstDay;
  // The last date ends under the last bar if at least two blanks remain between the dates. With
  // ten characters a date that takes 22 cells of bars; on narrower charts it follows after " to "
  // when the line has room, and is dropped otherwise.
  const int lastStart = first + columns - static_cast<int>(lastDay.size());
  if (n > 1 && lastStart >= static_cast<int>(dates.size()) + 2)
    dates += std::string(static_cast<std::size_t>(lastStart) - dates.size(), ' ') + lastDay;
  else if (n > 1 && static_cast<int>(dates.size() + 4 + lastDay.size()) < width)
    dates += " to " + lastDay;
  out += dates + "\n";
  return out;
}

std::string ChildText(const ChildSummary& child, const ChartSeries& series, int width) {
  std::string out = "\n";
  out += (child.name.empty() ? std::string("(no name)") : child.name) + ", grade " + std::to_string(child.grade) +
         ": " + Plural(child.games, "game", "games") + ", ";
  out += child.firstDay == child.lastDay ? "on " + child.firstDay : child.firstDay + " to " + child.lastDay;
  out += "\n";
  out += "  Reading speed (a game's average): last " + std::to_string(child.lastSpeed) + ", best " +
         std::to_string(child.bestSpeed) + " words per minute\n";
  const auto& last = child.lastComprehension;
  out += last.size() == 1 ? "  Comprehension of the one game: "
                          : "  Comprehension of the last " + std::to_string(last.size()) + " games: ";
  for (std::size_t i = 0; i < last.size(); ++i) out += (i ? ", " : "") + TenthsText(last[i]) + " %";
  out += "\n";
  out += ProgressChart(child, series, width);
  return out;
}

// Gives the same text as the command does, from records already in memory. The series must be
// filled with all of a child's games before ChildText reads its averages.
std::string ProgressText(const std::vector<ChildProgress>& children, int width) {
  std::string out;
  for (const auto& child : children) {
    ChartSeries series(child.games.size(), ChartColumns(width));
    for (const GameRecord& g : child.games) series.Add(g);
    out += ChildText(SummaryOf(child), series, width);
  }
  return out;
}

// COLUMNS goes first, so a caller can force a width even when the output is no terminal. It counts
// only as a whole number from 1 to 10000; otherwise the terminal is asked, and 80 is the last
// resort.
int TerminalWidth() {
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long v = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && v > 0 && v <= 10000) return static_cast<int>(v);
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

namespace {

constexpr std::size_t kWarningsShown = 10;

bool MatchesNumbered(const std::string& name, const char* stem) {
  const std::string start = stem;
  // The length test demands at least one character between the stem and ".DAT": KEY1.DAT passes
  // and KEY.DAT does not. It also makes the compare from the end in the next check valid.
  if (name.size() <= start.size() + 4 || name.compare(0, start.size(), start) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".DAT") != 0) return false;
  for (std::size_t i = start.size(); i + 4 < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The names of the files the game keeps in a play folder: its content
// files, table, logs, kept scores, lock file and new files of saves. Letters
// are compared without regard to case, as a share may do.
bool IsPlayFolderFileName(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The name is in capitals by now, so a constant compared here, and each mark in the list below,
  // matches only if it is written in capitals itself.
  if (name == "HIGH.DAT" || name == kProgressLogName || name == kMissedLogName || name == kLockFileName) return true;
  for (const char* stem : {"GRADE", "MAST", "KEY", "RULE"})
    if (MatchesNumbered(name, stem)) return true;
  if (name.compare(0, 5, "HIGH-") == 0 && name.size() > 9 && name.compare(name.size() - 4, 4, ".DAT") == 0)
    return true;
  // .HIGH.DAT.new-..., .HIGH.DAT.claim-..., .PROGRESS.CSV.new-..., .KEY1.DAT.copy-...
  if (!name.empty() && name[0] == '.')
    for (const char* mark : {".NEW-", ".CLAIM-", ".COPY-"})
      if (name.find(mark, 1) != std::string::npos) return true;
  return false;
}

constexpr char kProgressUsage[] = "Usage: readsprint --progress [FOLDER] [--name NAME] [--html FILE]\n";

// The log open for reading, a regular file; -1 and errno when it is not.
int OpenLog(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe, and O_NOCTTY
  // keeps a terminal device from becoming the controlling one. The type is checked afterwards on
  // the open descriptor, so the file cannot be exchanged between check and use.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may itself change errno.
    errno = EISDIR;  // a folder, a pipe, a device: "Not a file"
    return -1;
  }
  return fd;
}

// The longest line taken whole; a game's line is far shorter.
constexpr std::size_t kLongestLine = 4096;

using TakeLine = std::function<void(const GameRecord*, std::size_t, const std::string&)>;

// Cuts a log's bytes, given in pieces of any size, into lines of at most
// kLongestLine bytes: each game found, or each line skipped with its
// number and reason, goes to `take` (with nullptr for a skipped line).
class LineCutter {
 public:
  // Only a reference is kept, so the function has to outlive the cutter.
  explicit LineCutter(const TakeLine& take) : take_(take) {}

  void Feed(const char* bytes, std::size_t count) {
    std::size_t from = 0;
    while (from < count) {
      const char* lf = static_cast<const char*>(std::memchr(bytes + from, '\n', count - from));
      const std::size_t stop = lf ? static_cast<std::size_t>(lf - bytes) : count;
      if (!tooLong_) {
        // At most one byte beyond the limit is stored, just enough to know that the line is too
        // long. The inner min keeps the unsigned subtraction from wrapping. A line of 5000 bytes
        // leaves 4097 here and the rest is passed over, so memory stays bounded whatever the file
        // holds.
        line_.append(bytes + from, std::min(stop - from, kLongestLine + 1 - std::min(line_.size(), kLongestLine + 1)));
        if (line_.size() > kLongestLine) tooLong_ = true;
      }
      from = stop;
      if (lf) {
        Finish();
        ++from;
      }
    }
  }

  // The last line, when it has no line end.
  void End() {
    // After a final line end nothing is pending, so no empty extra line is counted.
    if (!line_.empty() || tooLong_) Finish();
  }

 private:
  void Finish() {
    // Every line counts, header and empty ones too, so the numbers agree with those of a text
    // editor. The count starts at 1, and ClassifyProgressLine needs it to know the first line.
    ++number_;
    GameRecord record;
    std::string reason;
    if (tooLong_) {
      take_(nullptr, number_, "longer than " + std::to_string(kLongestLine) + " bytes");
    } else {
      switch (ClassifyProgressLine(line_, number_, record, reason)) {
        // The record lives only for the length of this call; a taker that needs it later has to
        // copy it.
        case LineKind::kGame: take_(&record, number_, reason); break;
        case LineKind::kSkipped: take_(nullptr, number_, reason); break;
        case LineKind::kPassedOver: break;
      }
    }
    line_.clear();
    tooLong_ = false;
  }

  const TakeLine& take_;
  std::string line_;
  bool tooLong_ = false;
  std::size_t number_ = 0;
};

// Reads the log's first `end` bytes line by line, in a buffer of its own
// size whatever the lines (see LineCutter). Returns 0 or the errno of a
// failed read.
int ReadLog(int fd, off_t end, const TakeLine& take) {
  // Shared by all calls on a thread, and the taker runs while the buffer is still being cut. A
  // taker must therefore not start another ReadLog on the same thread.
  static thread_local char buffer[1 << 16];
  LineCutter cutter(take);
  off_t at = 0;
  while (at < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - at, sizeof buffer));
    // pread leaves the file position alone, so the same descriptor can be read from the start as
    // often as needed.
    const ssize_t n = ::pread(fd, buffer, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // cut short meanwhile
    at += n;
    cutter.Feed(buffer, static_cast<std::size_t>(n));
  }
  cutter.End();
  return 0;
}

// One reading of a log, from its start: 0 or the errno of a failed read.
using LogReading = std::function<int(const TakeLine&)>;

// Rows of the web page's table of every game, spooled as the log is read
// to an unnamed temporary file, and chained child by child so that they
// can be written out in the order of the children: each row stands after
// the offset of the child's next row and its length.
class RowSpool {
 public:
  struct Chain {
    std::int64_t first = -1, last = -1;
  };

  explicit RowSpool(bool wanted) {
    if (!wanted) return;
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    if (ec) folder = "/tmp";
    // An unnamed file vanishes when it is closed, even if the program is killed. Where this fails,
    // a named file is made and unlinked at once to the same effect.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {  // a file system without unnamed files
      std::string name = folder + "/readsprint-rows-XXXXXX";
      fd_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(name.c_str());
    }
  }
  ~RowSpool() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;
  bool Ready() const { return fd_ >= 0; }

  // Adds `row` at the end of `chain`; 0 or the errno of a failed write.
  int Add(Chain& chain, const std::string& row) {
    const std::int64_t at = size_;
    if (chain.last >= 0) {
      // Flush is called only between whole rows, so the head of the previous row lies entirely in
      // the buffer or entirely in the file. The offset is patched wherever it is.
      if (chain.last >= written_) {
        std::memcpy(buffer_.data() + (chain.last - written_), &at, sizeof at);
      } else {
        while (::pwrite(fd_, &at, sizeof at, chain.last) != static_cast<ssize_t>(sizeof at))
          if (errno != EINTR) return errno;
      }
    }
    const std::int64_t none = -1;
    const auto length = static_cast<std::uint32_t>(row.size());
    buffer_.append(reinterpret_cast<const char*>(&none), sizeof none);
    buffer_.append(reinterpret_cast<const char*>(&length), sizeof length);
    buffer_ += row;
    size_ += static_cast<std::int64_t>(sizeof none + sizeof length + row.size());
    if (chain.first < 0) chain.first = at;
    chain.last = at;
    return buffer_.size() >= (1u << 20) ? Flush() : 0;
  }

  // Writes what is buffered at its fixed place in the file, carrying on after partial writes. On
  // failure the buffer and written_ stay as they were.
  int Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                 written_ + static_cast<std::int64_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      done += static_cast<std::size_t>(n);
    }
    written_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
    return 0;
  }

  // Gives each row of `chain` to `take`, in order; 0 or the errno of a failed read.
  int Each(const Chain& chain, const std::function<void(const std::string&)>& take) {
    std::string row;
    for (std::int64_t at = chain.first; at >= 0;) {
      char head[sizeof(std::int64_t) + sizeof(std::uint32_t)];
      if (!ReadAt(head, sizeof head, at)) return errno != 0 ? errno : EIO;
      std::int64_t next = 0;
      std::uint32_t length = 0;
      std::memcpy(&next, head, sizeof next);
      std::memcpy(&length, head + sizeof next, sizeof length);
      row.resize(length);
      if (!ReadAt(row.data(), length, at + static_cast<std::int64_t>(sizeof head))) return errno != 0 ? errno : EIO;
      take(row);
      at = next;
    }
    return 0;
  }

 private:
  bool ReadAt(char* into, std::size_t count, std::int64_t at) {
    std::size_t done = 0;
    // Cleared first so that a file that ends too early, which sets no errno, can be told from a
    // failed read; Each then reports EIO.
    errno = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, into + done, count - done, at + static_cast<std::int64_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::string buffer_;          // rows not yet written
  std::int64_t written_ = 0;    // bytes in the file
  std::int64_t size_ = 0;       // ... and in the buffer too
};

// Writes the web page of the children to `put` (each piece returns 0 or
// the errno of a failed write), reading the log again for the charts and
// the table of every game; `begin` is called once that reading is done,
// before the first piece (0 or an errno). Returns 0 or the first errno.
using PagePut = std::function<int(const std::string&)>;
int WritePageTo(const LogReading& reading, const std::string& source,
                const std::map<std::pair<std::string, int>, ChildSummary>& summaries, std::size_t games, bool named,
                const std::string& today, const std::function<int()>& begin, const PagePut& write) {
  // One more reading of the log gathers the charts and, on a page with
  // the table of every game, spools its rows, chained child by child.
  const bool everyGame = PageHasEveryGame(games, named);
  RowSpool spool(everyGame);
  // Checked only when rows are wanted: a spool that is not wanted is never ready.
  if (everyGame && !spool.Ready()) return errno != 0 ? errno : EIO;
  struct Child {
    ChartSeries series;
    RowSpool::Chain rows;
    std::size_t count = 0;
    std::size_t games = 0;
  };
  std::map<std::pair<std::string, int>, Child> children;
  for (const auto& [key, child] : summaries)
    children[key] = Child{SvgSeries(child.games, summaries.size()), {}, 0, child.games};
  int error = 0;
  const int failed = reading([&](const GameRecord* game, std::size_t, const std::string&) {
    if (game == nullptr || error != 0) return;
    const auto it = children.find({game->name, game->grade});
    // The columns were laid out from the counts of the first reading. If the log was changed in
    // between, new children and surplus games are left out rather than upsetting the layout.
    if (it == children.end() || it->second.count >= it->second.games) return;
    Child& c = it->second;
    c.series.Add(*game);
    ++c.count;
    if (everyGame) error = spool.Add(c.rows, ProgressHtmlGameRow(c.count, *game));
  });
  if (failed != 0) return failed;
  if (error == 0 && everyGame) error = spool.Flush();
  if (error != 0) return error;
  // The destination is opened only now, after the log has been read and the rows are spooled, so a
  // failure up to here leaves an earlier page untouched.
  if ((error = begin()) != 0) return error;

  std::string pending;  // written in pieces of 64 KB or more
  // The text is dropped after a failed write as well, so the buffer does not grow while the rest
  // of the page is still being made.
  auto put = [&](const std::string& text) {
    pending += text;
    if (error == 0 && pending.size() >= (1u << 16)) error = write(pending);
    if (pending.size() >= (1u << 16)) pending.clear();
  };
  put(ProgressHtmlStart(source, summaries.size(), games));
  put(ProgressHtmlOverviewStart(today));
  for (const auto& [key, child] : summaries) put(ProgressHtmlOverviewRow(child, today));
  put(ProgressHtmlOverviewEnd());
  // Every key of summaries was entered in children above, so at() finds it.
  for (const auto& [key, child] : summaries) put(ProgressHtmlCard(child, children.at(key).series));
  if (everyGame) {
    put(ProgressHtmlGamesHeading());
    for (const auto& [key, child] : summaries) {
      put(ProgressHtmlGamesStart(child));
      if (error == 0) error = spool.Each(children.at(key).rows, put);
      put(ProgressHtmlGamesEnd());
    }
  } else {
    put(ProgressHtmlEveryGameLeftOut(games));
  }
  put(ProgressHtmlEnd());
  if (error == 0) error = write(pending);
  return error;
}

// Writes the web page of the children to `path`, never through another
// user's link. Returns 0 or the errno of the failure, or EPERM with the
// refusal in `refusal`.
int WritePage(const std::string& path, int log, off_t end, const std::string& source,
              const std::map<std::pair<std::string, int>, ChildSummary>& summaries, std::size_t games, bool named,
              const std::string& today, std::string& refusal) {
  const WritePlace place = ResolveForWriting(path);
  if (!place.refusal.empty()) {
    refusal = place.refusal;
    return EPERM;
  }
  int fd = -1;
  // Holds a reference, because the descriptor is opened later, inside the begin step, and has to
  // be closed on every way out.
  struct Closer {
    int& fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  const int error = WritePageTo(
      [&](const TakeLine& take) { return ReadLog(log, end, take); }, source, summaries, games, named, today,
      [&] {
        fd = OpenNoFollow(place.path, O_WRONLY | O_CREAT | O_TRUNC);
        return fd < 0 ? errno : 0;
      },
      [&](const std::string& text) { return WriteAll(fd, text); });
  if (error != 0) return error;
  // Closed by hand because a close can report a write that failed late. Setting fd to -1 first
  // keeps the closer from closing it again. EINTR is not taken as a failure.
  const int done = fd;
  fd = -1;
  return ::close(done) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace

// Status 2 stands for a wrong command line or an output file that is refused, 1 for nothing to
// report or a failed read or write. Nothing is printed here: the texts go back in the result for
// ProgressMain to write out.
ProgressRun RunProgressCommand(const std::vector<std::string>& args, int width,
                               const PlayFolderFinder& playFolder) {
  ProgressRun run;
  std::string folder, name, html;
  bool haveFolder = false, haveName = false, haveHtml = false;
  auto usage = [&](const std::string& problem) {
    run.status = 2;
    run.err = "readsprint --progress: " + problem + " (try --progress --help)\n";
    return run;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--name" || a == "--html") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      std::string& value = a == "--name" ? name : html;
      bool& have = a == "--name" ? haveName : haveHtml;
      if (have) return usage(a + " given twice");
      have = true;
      // The next argument is taken as the value whatever it looks like, so a name or file may
      // begin with a dash.
      value = args[++i];
      if (value.empty()) return usage(a + " needs a value");
    } else if (a == "--help" || a == "-h") {
      run.out = std::string(kProgressUsage) +
                "Reads the game log PROGRESS.CSV of FOLDER (the play folder when none is given) and shows,\n"
                "for each child (name and grade), the games played, the first and the last day, the last and the\n"
                "best reading speed and the comprehension of the last five games, with a chart of speed and\n"
                "comprehension over the games.\n"
                "  --name NAME  only the child of that name\n"
                "  --html FILE  write the report as a web page to FILE instead\n"
                "Exits with status 0 after a report, 1 when there is nothing to report or a file cannot be\n"
                "read or written, 2 for a wrong command line.\n";
      // Help wins at once over whatever follows it, but a mistake that stands before it has
      // already been reported.
      return run;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option '" + ShownPath(a) + "'");
    } else {
      if (haveFolder) return usage("more than one folder: " + ShownPath(folder) + " and " + ShownPath(a));
      haveFolder = true;
      folder = a;
    }
  }
  if (!haveFolder) {
    try {
      folder = playFolder();
    } catch (const std::exception& e) {
      run.status = 1;
      run.err = std::string(e.what()) + "\n";
      return run;
    }
  }
  std::error_code ec;
  // A play folder not made yet simply holds no log; a folder named on the
  // command line must be there.
  if (haveFolder && !std::filesystem::is_directory(folder, ec)) {
    run.status = 2;
    run.err = "readsprint --progress: " + ShownPath(folder) + " is not a folder\n";
    return run;
  }
  const std::string path = folder == "." ? std::string(kProgressLogName) : folder + "/" + kProgressLogName;
  // Paths and names are printed only without control bytes.
  const std::string shown = ShownPath(path);

  const int fd = OpenLog(path);
  if (fd < 0) {
    run.status = 1;
    if (errno == ENOENT)
      run.out = "There is no game log " + shown + " yet: the game writes it when a child finishes a game.\n";
    else
      run.err = "readsprint --progress: cannot read " + shown + " (" + FileErrorCause(errno) + ")\n";
    return run;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // What the log holds now is read; games added meanwhile wait for the
  // next report.
  struct stat st {};
  ::fstat(fd, &st);
  // Every reading stops at this size, so they all see the same games even while the game appends
  // more lines.
  const off_t end = st.st_size;

  // The first reading: what is said of each child, and the lines skipped.
  const std::string wanted = Folded(name);
  std::map<std::pair<std::string, int>, ChildSummary> summaries;
  std::size_t skipped = 0;
  // Warnings gather in run.err during the pass: the first ten skipped lines are named and the
  // others only counted. With 13 skipped lines the message after the loop speaks of 3 more.
  int error = ReadLog(fd, end, [&](const GameRecord* game, std::size_t line, const std::string& reason) {
    if (game == nullptr) {
      if (++skipped <= kWarningsShown)
        run.err += "readsprint --progress: " + shown + " line " + std::to_string(line) + " skipped: " + reason + "\n";
      return;
    }
    if (!name.empty() && Folded(game->name) != wanted) return;
    summaries[{game->name, game->grade}].Add(*game);
  });
  if (error != 0) {
    run.status = 1;
    run.err += "readsprint --progress: cannot read " + shown + " (" + FileErrorCause(error) + ")\n";
    return run;
  }
  if (skipped > kWarningsShown)
    run.err += "readsprint --progress: " + shown + ": " + std::to_string(skipped - kWarningsShown) +
               " more lines skipped\n";
  std::size_t allGames = 0;
  bool anyGame = false;
  for (const auto& [key, child] : summaries) allGames += child.games;
  if (allGames == 0) {
    // Was there any game at all, of another child?
    if (!name.empty())
      (void)ReadLog(fd, end, [&](const GameRecord* game, std::size_t, const std::string&) {
        // The first pass dropped other children's games without counting them, so one more reading
        // tells a log without this child from a log without games.
        anyGame = anyGame || game != nullptr;
      });
    run.status = 1;
    if (!name.empty() && anyGame)
      run.out = "The game log " + shown + " holds no games of " + ShownPath(name) + ".\n";
    else
      run.out = skipped == 0 ? "The game log " + shown + " holds no games yet.\n"
                             : "The game log " + shown + " holds no games that can be read.\n";
    return run;
  }
  const std::string counts =
      Plural(summaries.size(), "child", "children") + ", " + Plural(allGames, "game", "games");

  if (!haveHtml) {
    // The second reading: the charts.
    std::map<std::pair<std::string, int>, ChartSeries> series;
    // Each series is sized from the counts of the first reading, which is why one pass is not
    // enough.
    for (const auto& [key, child] : summaries) series.emplace(key, ChartSeries(child.games, ChartColumns(width)));
    error = ReadLog(fd, end, [&](const GameRecord* game, std::size_t, const std::string&) {
      if (game == nullptr) return;
      const auto it = series.find({game->name, game->grade});
      if (it != series.end()) it->second.Add(*game);
    });
    if (error != 0) {
      run.status = 1;
      run.err += "readsprint --progress: cannot read " + shown + " (" + FileErrorCause(error) + ")\n";
      return run;
    }
    run.out = "Reading progress from " + shown + ": " + counts + "\n";
    for (const auto& [key, child] : summaries) run.out += ChildText(child, series.at(key), width);
    return run;
  }

  // Compares the files themselves, so another spelling or a link to the log is caught too. A page
  // that does not exist yet gives an error in ec and false, and the run goes on.
  if (std::filesystem::equivalent(html, path, ec)) {
    run.status = 2;
    run.err += "readsprint --progress: the web page would replace the game log " + shown + "\n";
    return run;
  }
  // Only the last part of the path is looked at, so such a name is refused in any folder:
  // old/high.dat as well as HIGH.DAT.
  if (IsPlayFolderFileName(std::filesystem::path(html).filename().string())) {
    run.status = 2;
    run.err += "readsprint --progress: the web page would replace " + ShownPath(html) +
               ", a name of the play folder's own files\n";
    return run;
  }
  std::string refusal;
  error = WritePage(html, fd, end, path, summaries, allGames, haveName, LocalToday(), refusal);
  if (error != 0) {
    run.status = 1;
    // A refusal carries its own words; the EPERM that comes with it would say less.
    run.err += "readsprint --progress: cannot write " + ShownPath(html) + " (" +
               (refusal.empty() ? FileErrorCause(error) : refusal) + ")\n";
    return run;
  }
  run.out = "Wrote the progress report of " + counts + " to " + ShownPath(html) + ".\n";
  return run;
}

int ProgressMain(int argc, char** argv, const PlayFolderFinder& playFolder) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Only a leading --progress is dropped; a second one is reported as an unknown option.
  if (!args.empty() && args.front() == "--progress") args.erase(args.begin());
  const ProgressRun run = RunProgressCommand(args, TerminalWidth(), playFolder);
  std::fputs(run.err.c_str(), stderr);
  std::fputs(run.out.c_str(), stdout);
  return run.status;
}

// Makes the page of a log held in memory, with the same steps as the command. The rows may still
// pass through a temporary file, so this can fail and throws when it does.
std::string ProgressHtmlOfLog(std::string_view bytes, const std::string& source, const std::string& today) {
  // Refers to the caller's bytes, which must stay valid until the page is done, since they are cut
  // into lines twice.
  const LogReading reading = [&](const TakeLine& take) {
    LineCutter cutter(take);
    cutter.Feed(bytes.data(), bytes.size());
    cutter.End();
    return 0;
  };
  std::map<std::pair<std::string, int>, ChildSummary> summaries;
  std::size_t games = 0;
  reading([&](const GameRecord* game, std::size_t, const std::string&) {
    if (game == nullptr) return;
    summaries[{game->name, game->grade}].Add(*game);
    ++games;
  });
  std::string page;
  const int error = WritePageTo(
      reading, source, summaries, games, false, today, [] { return 0; },
      [&](const std::string& text) {
        page += text;
        return 0;
      });
  if (error != 0) throw std::runtime_error("the progress report's rows cannot be kept (" + FileErrorCause(error) + ")");
  return page;
}

}  // namespace rs
