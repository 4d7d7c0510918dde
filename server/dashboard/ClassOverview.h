#pragma once
// The class overview on the teachers' pages: one row per child (name and
// grade, as the progress report groups them), grouped by grade, with the
// games of this week and of all time, the minutes played this week, the
// last and best reading speed, the comprehension of the last five games
// and its trend, the days since the last game, and a mark on a child who
// needs the teacher's attention. Averages per grade and for the class.
// Sortable by any column through links (the pages run no scripts).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "results/ProgressLog.h"

namespace httplib {
class Server;
}

namespace rs {

class TeacherGate;

// A game of the log, with its length in seconds when the log tells it.
struct OverviewGame {
  GameRecord record;
  std::optional<int> seconds;
};

// The games of a class's stored log lines (each with or without its line
// end), in their order; lines that are no game's are counted in `skipped`.
std::vector<OverviewGame> OverviewGames(const std::vector<std::string>& lines, std::size_t& skipped);

// The words of an average sentence of a grade's shipped phrase bank.
float SentenceWords(int grade);
// A game's length in seconds when the log does not tell it: fifteen
// sentences, each read at the game's average speed and then chosen in
// about four seconds.
float EstimatedGameSeconds(int grade, int averageWpm);

enum class Trend { kNone, kUp, kDown, kSame };
// The mean of the last five comprehension figures against the mean of the
// (up to) five before; kNone without games before the last five.
Trend ComprehensionTrend(const std::vector<int>& tenths);
// The difference of the means (in percent) from which a trend is up or down.
inline constexpr float kTrendMargin = 5.0f;

// Below this mean comprehension (percent) of the last five games, a child
// is marked.
inline constexpr float kLowComprehension = 60.0f;

struct OverviewRow {
  std::string name;  // UTF-8
  int grade = 0;
  int gamesWeek = 0, gamesAll = 0;
  float minutesWeek = 0.0f;
  bool minutesEstimated = false;  // a game of the week without its length
  int lastSpeed = 0, bestSpeed = 0;
  float comprehension = 0.0f;  // percent, mean of the last five games
  Trend trend = Trend::kNone;
  int daysSince = 0;             // since the last game
  bool lowComprehension = false;  // below kLowComprehension over the last five games
  bool speedFalling = false;      // each of the last three games slower than the one before
  bool Marked() const { return lowComprehension || speedFalling; }
};

// The means of a group's numeric columns.
struct OverviewAverage {
  std::size_t children = 0;
  float gamesWeek = 0, gamesAll = 0, minutesWeek = 0, lastSpeed = 0, bestSpeed = 0, comprehension = 0,
        daysSince = 0;
};

enum class OverviewColumn { kName, kGames, kWeek, kMinutes, kLast, kBest, kComprehension, kDays, kAttention };
struct OverviewSort {
  OverviewColumn column = OverviewColumn::kName;
  bool descending = false;
};
// The sort of ?sort=...&order=asc|desc; unknown values: name ascending.
OverviewSort ParseOverviewSort(const std::string& sort, const std::string& order);
const char* OverviewColumnKey(OverviewColumn column);

struct OverviewGrade {
  int grade = 0;
  std::vector<OverviewRow> rows;  // in the order of the sort
  OverviewAverage average;
};

struct ClassOverview {
  std::string today;      // 2026-12-17
  std::string weekStart;  // 2026-12-14, the Monday of today's week
  std::vector<OverviewGrade> grades;  // grade 1 first
  OverviewAverage average;            // the whole class
  std::size_t games = 0;
  std::size_t skipped = 0;  // lines that are no game's
};

// The Monday of the week of `day` (2026-12-17 → 2026-12-14); "" when `day` is no date.
std::string WeekStart(const std::string& day);
// "Monday 14 Dec"
std::string WeekStartText(const std::string& monday);

// The overview of `games` on the day `today` (2026-12-17, local time).
ClassOverview MakeOverview(const std::vector<OverviewGame>& games, const std::string& today,
                           const OverviewSort& sort = {});

// The body of the overview page; `classHref` is the class's address
// (/teacher/class/CODE) that the links start with.
std::string OverviewHtml(const ClassOverview& overview, const OverviewSort& sort, const std::string& classHref);
// The overview's own style rules (for the screen, a phone and print).
extern const char kOverviewCss[];

// name=N&grade=G of a child's page, N percent-encoded.
std::string ChildQuery(const std::string& name, int grade);
// Text percent-encoded for a URL's query.
std::string QueryEncode(const std::string& text);

// GET /teacher/class/CODE (the overview), /child, /downloads,
// /PROGRESS.CSV and /report.html.
void AddOverviewRoutes(httplib::Server& server, TeacherGate& gate);

}  // namespace rs
