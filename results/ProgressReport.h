#pragma once
// The progress report of the game log: for each child (name and grade)
// the games played, the first and last day, the last and the best reading
// speed, the comprehension of the last five games, and a chart of speed
// and comprehension over the games, in the terminal or as a web page.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "results/ProgressLog.h"

namespace rs {

// One child's games, in the order of the log. The reading speed of a game
// is its average speed, as the end-of-game report shows it.
struct ChildProgress {
  std::string name;
  int grade = 0;
  std::vector<GameRecord> games;

  std::string FirstDay() const;
  std::string LastDay() const;
  int LastSpeed() const { return games.back().averageWpm; }
  int BestSpeed() const;
  // Comprehension in tenths of a percent of the last `count` games, oldest first.
  std::vector<int> LastComprehension(std::size_t count = 5) const;
};

// What the report says of one child, gathered game by game as the log is
// read once, in room that does not grow with the games: their number, the
// first and last day, the last and the best speed, the comprehension of
// the last five games.
struct ChildSummary {
  std::string name;
  int grade = 0;
  std::size_t games = 0;
  std::string firstDay, lastDay;          // the earliest and the latest day
  std::string firstGameDay, lastGameDay;  // the days of the log's first and last game
  int lastSpeed = 0, bestSpeed = 0;
  std::vector<int> lastComprehension;     // tenths of a percent, oldest first
  std::vector<int> days;                  // the days played, as DayNumber, in order, each once

  void Add(const GameRecord& game);
  std::size_t DaysPlayed() const { return days.size(); }
};

// The days since 1970-01-01 of a day written 2026-03-02 (or the start of a
// date and time); nullopt when it is no such day.
std::optional<int> DayNumber(std::string_view day);

// Today's date on this computer's clock, as 2026-03-02.
std::string LocalToday();

ChildSummary SummaryOf(const ChildProgress& child);

// The values of a chart, gathered game by game once the number of games
// is known: each game's speed and comprehension, or, when there are more
// games than columns, the mean of each run of games that shares a column.
// Also the days of every `dayEvery`-th game (when dayEvery > 0).
class ChartSeries {
 public:
  ChartSeries() = default;
  ChartSeries(std::size_t games, std::size_t columns, std::size_t dayEvery = 0);
  void Add(const GameRecord& game);
  bool Complete() const { return seen_ >= games_; }
  std::size_t Games() const { return games_; }
  std::vector<double> Speeds() const;
  std::vector<double> Comprehension() const;  // percent
  // (position among the columns, day) of every dayEvery-th game.
  const std::vector<std::pair<std::size_t, std::string>>& Days() const { return days_; }

 private:
  std::size_t games_ = 0, columns_ = 0, dayEvery_ = 0, seen_ = 0, column_ = 0;
  std::vector<double> speed_, comprehension_;
  std::vector<std::size_t> count_;
  std::vector<std::pair<std::size_t, std::string>> days_;
};

// The columns a terminal chart `width` wide has for its bars (0: too narrow).
std::size_t ChartColumns(int width);

// The children of the log, by name and then grade. With a name given,
// only the child (or children, one per grade) of that name; letters
// compared without regard to case.
std::vector<ChildProgress> GroupByChild(const std::vector<GameRecord>& games, const std::string& onlyName = "");

// The top of a chart's speed scale: four equal steps of a round size
// (5, 10, 15, 20, 25, 30, 40, 50, ...) that reach the fastest game.
int SpeedScaleTop(double fastest);

// The chart of one child's speed and comprehension over the games in
// Unicode block characters, `width` columns wide at most; one line each,
// with their line ends.
std::string ProgressChart(const ChildProgress& child, int width);
std::string ProgressChart(const ChildSummary& child, const ChartSeries& series, int width);

// A child's lines of the report for the terminal, its chart after them.
std::string ChildText(const ChildSummary& child, const ChartSeries& series, int width);

// The whole report for the terminal.
std::string ProgressText(const std::vector<ChildProgress>& children, int width);

// The width of the terminal: COLUMNS when it holds a number, else what the
// terminal says, else 80.
int TerminalWidth();

// What the command prints, and its exit status: 0 with a report, 1 when
// there is none (no log, no games, no such child, a file that cannot be
// read or written), 2 for a wrong command line.
struct ProgressRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Finds the play folder, whose log is read when no folder is given; throws
// (a std::exception whose what() is the one-line report) when there is none.
using PlayFolderFinder = std::function<std::string()>;

// readsprint --progress [FOLDER] [--name NAME] [--html FILE], given the
// arguments after --progress. The log is read line by line, twice (first
// what is said of each child, then the charts and the web page's table of
// every game), so the memory it takes grows with the number of children,
// not of games.
ProgressRun RunProgressCommand(const std::vector<std::string>& args, int width,
                               const PlayFolderFinder& playFolder = [] { return std::string("."); });

// The web page `readsprint --progress --html FILE` writes for a log that
// holds `bytes` (the whole page in memory), `source` saying where the log
// was read. Throws std::runtime_error when the table of every game cannot
// be gathered (no room for temporary files).
std::string ProgressHtmlOfLog(std::string_view bytes, const std::string& source, const std::string& today);

// The command for main: prints and returns the exit status.
int ProgressMain(int argc, char** argv, const PlayFolderFinder& playFolder);

}  // namespace rs
