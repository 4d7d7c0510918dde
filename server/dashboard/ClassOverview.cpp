/*
 * Turns the stored log lines of a class into the table of children that a teacher sees.
 * OverviewGames parses the lines, MakeOverview folds the games into one row per name and grade,
 * then sorts and averages them, and OverviewHtml writes the result as HTML. Games must come oldest
 * first, since the last speed, the trend and the falling speed are read from their order. The same
 * OverviewSort belongs in MakeOverview, which orders the rows, and in OverviewHtml, which only
 * marks the sorted heading. No state is kept between calls.
 */
#include "server/dashboard/ClassOverview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "results/ProgressHtml.h"
#include "results/ProgressReport.h"

namespace rs {

namespace {

// Takes off CR and LF in any number, so a line stored with CRLF, with a bare LF or with no end
// reaches the parser in the same form. The result is a view into the caller's text and is valid
// only as long as that text.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The date of a day number (days since 1970-01-01): year, month, day.
void CivilDate(int days, int& year, int& month, int& day) {
  // Shifts the count so that it starts at 0000-03-01. With years that begin in March, the leap day
  // is the last day of its year and needs no case of its own below.
  days += 719468;
  // An era is 400 years, or 146097 days. Integer division rounds toward zero, so negative days are
  // pulled down first; that keeps doe within 0 to 146096.
  const int era = (days >= 0 ? days : days - 146096) / 146097;
  const int doe = days - era * 146097;
  // Worked through for day 20804: 740272 after the shift, era 5, doe 9787, yoe 9781 / 365 = 26,
  // doy 291, mp 9, and so day 17, month 12, year 2026.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February are the last months of the March-based year, so their calendar year is
  // one higher.
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

std::string DayText(int days) {
  int y = 0, m = 0, d = 0;
  CivilDate(days, y, m, d);
  // Three 32-bit numbers of up to 11 characters, two dashes and the ending zero need 36 bytes at
  // most.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

// Monday is 0.
int Weekday(int days) { return ((days + 3) % 7 + 7) % 7; }

// Raises only the ASCII letters. The bytes of longer UTF-8 characters lie above 'z' or are
// negative as char, so they pass unchanged, and an accented letter keeps its case.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

// Compares without ASCII case first and by the raw bytes only on a tie, so "ada" and "Ada" stand
// next to each other but still have a fixed order ("Ada" first).
bool NameBefore(const OverviewRow& a, const OverviewRow& b) {
  const std::string fa = Folded(a.name), fb = Folded(b.name);
  if (fa != fb) return fa < fb;
  return a.name < b.name;
}

// The value of a row in a numeric column.
float ColumnValue(const OverviewRow& r, OverviewColumn column) {
  // Attention counts the reasons, 0 to 2, so a child with both sorts beyond a child with one.
  // SortRows handles names itself and does not come here for them.
  switch (column) {
    case OverviewColumn::kGames: return static_cast<float>(r.gamesAll);
    case OverviewColumn::kWeek: return static_cast<float>(r.gamesWeek);
    case OverviewColumn::kMinutes: return r.minutesWeek;
    case OverviewColumn::kLast: return static_cast<float>(r.lastSpeed);
    case OverviewColumn::kBest: return static_cast<float>(r.bestSpeed);
    case OverviewColumn::kComprehension: return r.comprehension;
    case OverviewColumn::kDays: return static_cast<float>(r.daysSince);
    case OverviewColumn::kAttention:
      return static_cast<float>((r.lowComprehension ? 1 : 0) + (r.speedFalling ? 1 : 0));
    case OverviewColumn::kName: break;
  }
  return 0.0f;
}

void SortRows(std::vector<OverviewRow>& rows, const OverviewSort& sort) {
  std::stable_sort(rows.begin(), rows.end(), [&](const OverviewRow& a, const OverviewRow& b) {
    // Descending order swaps the arguments instead of negating the result. Negation would call
    // equal rows "before" each other, which std::stable_sort does not allow.
    if (sort.column == OverviewColumn::kName) return sort.descending ? NameBefore(b, a) : NameBefore(a, b);
    const float va = ColumnValue(a, sort.column), vb = ColumnValue(b, sort.column);
    // Only the values turn round with the order; rows with equal values stay in ascending name
    // order either way.
    if (va != vb) return sort.descending ? va > vb : va < vb;
    return NameBefore(a, b);  // equal values: by name
  });
}

// Each child weighs the same, however many games they played. An empty group returns zeros before
// the division by its size.
OverviewAverage AverageOf(const std::vector<const OverviewRow*>& rows) {
  OverviewAverage a;
  a.children = rows.size();
  if (rows.empty()) return a;
  for (const OverviewRow* r : rows) {
    a.gamesWeek += static_cast<float>(r->gamesWeek);
    a.gamesAll += static_cast<float>(r->gamesAll);
    a.minutesWeek += r->minutesWeek;
    a.lastSpeed += static_cast<float>(r->lastSpeed);
    a.bestSpeed += static_cast<float>(r->bestSpeed);
    a.comprehension += r->comprehension;
    a.daysSince += static_cast<float>(r->daysSince);
  }
  const float n = static_cast<float>(rows.size());
  for (float* v : {&a.gamesWeek, &a.gamesAll, &a.minutesWeek, &a.lastSpeed, &a.bestSpeed, &a.comprehension,
                   &a.daysSince})
    *v /= n;
  return a;
}

// A whole number, halves away from zero.
std::string Whole(float v) { return std::to_string(std::lround(v)); }

// One decimal, halves away from zero.
std::string OneDecimal(float v) {
  // Works on whole tenths, so 12.34 becomes 123 and then "12.3". The sign is written separately
  // because -4 / 10 is 0 and would lose it: -0.4 has to come out as "-0.4".
  const long tenths = std::lround(v * 10.0f);
  const long away = tenths < 0 ? -tenths : tenths;
  return std::string(tenths < 0 ? "-" : "") + std::to_string(away / 10) + "." + std::to_string(away % 10);
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by Weekday(), so Monday must stay first. Day 0, 1970-01-01, gives (0 + 3) % 7 = 3, a
// Thursday.
const char* const kWeekdays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

struct ColumnHead {
  OverviewColumn column;
  const char* key;
  const char* title;
  bool text;
};
// The order here is the order of the headings. RowHtml and AverageRow write their cells by hand in
// the same order, so a column added or moved here must change there too. The keys go out in the
// heading links and come back through ParseOverviewSort.
const ColumnHead kColumns[] = {
    {OverviewColumn::kName, "name", "child", true},
    {OverviewColumn::kWeek, "week", "games this week", false},
    {OverviewColumn::kGames, "games", "games in all", false},
    {OverviewColumn::kMinutes, "minutes", "minutes this week", false},
    {OverviewColumn::kLast, "last", "last speed (wpm)", false},
    {OverviewColumn::kBest, "best", "best speed (wpm)", false},
    {OverviewColumn::kComprehension, "comprehension", "comprehension, last 5 games", false},
    {OverviewColumn::kDays, "days", "days since the last game", false},
    {OverviewColumn::kAttention, "attention", "attention", true},
};

// The arrow is hidden from screen readers, which get the words in the "vh" span instead. kNone
// gives an empty string.
std::string TrendHtml(Trend trend) {
  switch (trend) {
    case Trend::kUp:
      return "<span class=\"trend\" title=\"rising against the five games before\" aria-hidden=\"true\">&#8593;</span>"
             "<span class=\"vh\"> rising</span>";
    case Trend::kDown:
      return "<span class=\"trend\" title=\"falling against the five games before\" aria-hidden=\"true\">&#8595;"
             "</span><span class=\"vh\"> falling</span>";
    case Trend::kSame:
      return "<span class=\"trend\" title=\"about the same as the five games before\" aria-hidden=\"true\">&#8594;"
             "</span><span class=\"vh\"> about the same</span>";
    case Trend::kNone: break;
  }
  return "";
}

// Each heading links to the page sorted by its column. A column that is not the current one starts
// ascending, so a second click on it gives descending and a third ascending again.
std::string HeadRow(const OverviewSort& sort, const std::string& classHref) {
  std::string h = "<thead><tr>";
  for (const ColumnHead& c : kColumns) {
    const bool current = c.column == sort.column;
    // A click on the current column turns its order round.
    const bool nextDescending = current && !sort.descending;
    h += std::string("<th scope=\"col\"") + (c.text ? " class=\"text" : " class=\"num") + (current ? " sorted\"" : "\"");
    if (current) h += sort.descending ? " aria-sort=\"descending\"" : " aria-sort=\"ascending\"";
    h += "><a href=\"" + HtmlEscape(classHref + "?sort=" + c.key + "&order=" + (nextDescending ? "desc" : "asc")) +
         "\">" + c.title + "</a>";
    if (current)
      h += sort.descending ? " <span aria-hidden=\"true\">&#9660;</span><span class=\"vh\"> (sorted, highest first)</span>"
                           : " <span aria-hidden=\"true\">&#9650;</span><span class=\"vh\"> (sorted, lowest first)</span>";
    h += "</th>";
  }
  return h + "</tr></thead>\n";
}

// Puts html into the cell as it is, so text from the log must be escaped by the caller.
std::string Cell(const std::string& html, const char* label, bool text = false) {
  return std::string("<td") + (text ? " class=\"text\"" : "") + " data-label=\"" + label + "\">" + html + "</td>";
}

// Writes one heading and eight cells to match the nine columns; the empty attention cell keeps the
// row complete.
std::string AverageRow(const std::string& label, const OverviewAverage& a) {
  return "<tr class=\"average\">" + std::string("<th scope=\"row\" class=\"text\">") + label + "</th>" +
         Cell(OneDecimal(a.gamesWeek), "games this week") + Cell(OneDecimal(a.gamesAll), "games in all") +
         Cell(OneDecimal(a.minutesWeek), "minutes this week") + Cell(OneDecimal(a.lastSpeed), "last speed") +
         Cell(OneDecimal(a.bestSpeed), "best speed") + Cell(OneDecimal(a.comprehension) + " %", "comprehension") +
         Cell(OneDecimal(a.daysSince), "days since") + Cell("", "attention", true) + "</tr>\n";
}

std::string RowHtml(const OverviewRow& r, const std::string& classHref) {
  const std::string name = r.name.empty() ? "(no name)" : r.name;
  std::string h = r.Marked() ? "<tr class=\"marked\">" : "<tr>";
  h += "<th scope=\"row\" class=\"text\"><a href=\"" + HtmlEscape(classHref + "/child?" + ChildQuery(r.name, r.grade)) +
       "\">" + HtmlEscape(name) + "</a></th>";
  h += Cell(std::to_string(r.gamesWeek), "games this week");
  h += Cell(std::to_string(r.gamesAll), "games in all");
  // A single estimated game in the week is enough to put the "about" sign before the whole sum.
  h += Cell(r.minutesEstimated ? "<span title=\"estimated\">&#8776;&#8239;" + Whole(r.minutesWeek) + "</span>"
                               : Whole(r.minutesWeek),
            "minutes this week");
  h += Cell(std::to_string(r.lastSpeed), "last speed");
  h += Cell(std::to_string(r.bestSpeed), "best speed");
  // The figure is rounded for show, while the mark was set from the unrounded mean: 59.6 reads as
  // 60 % and is marked all the same.
  h += Cell(Whole(r.comprehension) + " %" + (r.trend == Trend::kNone ? "" : " " + TrendHtml(r.trend)),
            "comprehension");
  h += Cell(std::to_string(r.daysSince), "days since");
  std::string attention;
  if (r.Marked()) {
    std::string why;
    // The 60 is fixed text here and in the note of OverviewHtml, so a change of kLowComprehension
    // needs both changed as well.
    if (r.lowComprehension) why = "comprehension below 60 %";
    if (r.speedFalling) why += std::string(why.empty() ? "" : ", ") + "speed falling";
    attention = "<span class=\"flag\">&#9873; help</span> <span class=\"why\">" + why + "</span>";
  }
  h += Cell(attention, "attention", true);
  return h + "</tr>\n";
}

}  // namespace

// Keeps the order of the lines, on which MakeOverview depends. `skipped` is set afresh, not added
// to.
std::vector<OverviewGame> OverviewGames(const std::vector<std::string>& lines, std::size_t& skipped) {
  std::vector<OverviewGame> games;
  games.reserve(lines.size());
  skipped = 0;
  std::size_t number = 0;
  for (const std::string& line : lines) {
    // Counts the skipped lines too, so record->line is the position in the stored log, from 1, and
    // not the position among the games.
    ++number;
    std::string reason;
    std::optional<GameRecord> record = ParseProgressLine(WithoutLineEnd(line), reason);
    if (!record) {
      ++skipped;
      continue;
    }
    record->line = number;
    // The length is left unset, so MakeOverview estimates the minutes of these games.
    games.push_back({std::move(*record), std::nullopt});
  }
  return games;
}

float SentenceWords(int grade) {
  // Three phrases a sentence, each of the words of an average phrase of the
  // grade's shipped phrase bank.
  static const float kWords[7] = {9.0f, 6.8f, 8.6f, 9.4f, 10.4f, 11.2f, 11.6f};
  // Grades outside 1 to 6 use the first entry, which also keeps the index within the table.
  return kWords[grade >= 1 && grade <= 6 ? grade : 0];
}

float EstimatedGameSeconds(int grade, int averageWpm) {
  constexpr float kSentences = 15.0f, kChoosing = 4.0f;
  // The floor of 10 words a minute avoids a division by zero and bounds the estimate. For grade 3
  // at 94 wpm a sentence takes 9.4 / 94 * 60 + 4 = 10 seconds, and the game 150.
  const float wpm = static_cast<float>(std::max(averageWpm, 10));
  return kSentences * (SentenceWords(grade) / wpm * 60.0f + kChoosing);
}

// Takes the figures oldest first, in tenths of a percent. The early return for five or fewer
// leaves at least one earlier game, so neither mean divides by zero.
Trend ComprehensionTrend(const std::vector<int>& tenths) {
  const std::size_t n = tenths.size();
  if (n <= 5) return Trend::kNone;
  auto mean = [&](std::size_t from, std::size_t to) {
    float sum = 0.0f;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<float>(tenths[i]) / 10.0f;
    return sum / static_cast<float>(to - from);
  };
  // With seven games the last five are set against the first two: 600 and 640, then five times
  // 700, give 62 and 70, a rise of 8 and so kUp. Games before the last ten do not count.
  const float last = mean(n - 5, n), before = mean(n > 10 ? n - 10 : 0, n - 5);
  if (last - before >= kTrendMargin) return Trend::kUp;
  if (before - last >= kTrendMargin) return Trend::kDown;
  return Trend::kSame;
}

OverviewSort ParseOverviewSort(const std::string& sort, const std::string& order) {
  OverviewSort s;
  for (const ColumnHead& c : kColumns)
    if (sort == c.key) {
      s.column = c.column;
      // Anything but "desc" means ascending. With an unknown column the order is dropped as well.
      s.descending = order == "desc";
      return s;
    }
  return s;  // unknown: by name, ascending
}

const char* OverviewColumnKey(OverviewColumn column) {
  for (const ColumnHead& c : kColumns)
    if (c.column == column) return c.key;
  return "name";
}

std::string WeekStart(const std::string& day) {
  const std::optional<int> n = DayNumber(day);
  if (!n) return "";
  // 2026-12-17 is day 20804 with weekday 3, so this goes back to day 20801, 2026-12-14.
  return DayText(*n - Weekday(*n));
}

std::string WeekStartText(const std::string& monday) {
  const std::optional<int> n = DayNumber(monday);
  if (!n) return "";
  int y = 0, m = 0, d = 0;
  CivilDate(*n, y, m, d);
  // The weekday is worked out from the date, so the text stays true for a date that is not a
  // Monday.
  return std::string(kWeekdays[Weekday(*n)]) + " " + std::to_string(d) + " " + kMonths[m - 1];
}

// Works in two passes: the first gathers each child's games, the second derives the figures and
// deals the rows out to their grades. It leaves `skipped` at 0; the caller has to fill it in from
// OverviewGames for the page to tell of left-out lines.
ClassOverview MakeOverview(const std::vector<OverviewGame>& games, const std::string& today,
                           const OverviewSort& sort) {
  ClassOverview o;
  o.today = today;
  o.weekStart = WeekStart(today);
  o.games = games.size();
  const std::optional<int> todayNumber = DayNumber(today);
  const int monday = todayNumber ? *todayNumber - Weekday(*todayNumber) : 0;

  struct Child {
    OverviewRow row;
    std::vector<int> speeds;          // the last three games' average speeds
    std::vector<int> comprehension;   // the last ten games' comprehension
    int lastDay = -1;
  };
  // The key is the exact name with the grade, so a child who moves up a grade, or a name typed in
  // another case, gets a row of its own.
  std::map<std::pair<std::string, int>, Child> children;
  for (const OverviewGame& game : games) {
    const GameRecord& g = game.record;
    Child& c = children[{g.name, g.grade}];
    OverviewRow& r = c.row;
    if (r.gamesAll == 0) {
      r.name = g.name;
      r.grade = g.grade;
    }
    ++r.gamesAll;
    // Overwritten by each game, so the value that stays is that of the last game in the list.
    r.lastSpeed = g.averageWpm;
    r.bestSpeed = std::max(r.bestSpeed, g.averageWpm);
    // Drops the oldest entry before adding, so the list never holds more than three; the
    // comprehension list does the same with ten.
    if (c.speeds.size() == 3) c.speeds.erase(c.speeds.begin());
    c.speeds.push_back(g.averageWpm);
    if (c.comprehension.size() == 10) c.comprehension.erase(c.comprehension.begin());
    c.comprehension.push_back(g.comprehensionTenths);
    const std::optional<int> day = DayNumber(g.when);
    // Takes the latest date, whatever the order of the lines. A game without a readable date
    // counts in all figures but the week's and this one.
    if (day) c.lastDay = std::max(c.lastDay, *day);
    // The week is Monday up to, but not including, the next Monday. Without a readable `today` no
    // game counts for the week.
    if (day && todayNumber && *day >= monday && *day < monday + 7) {
      ++r.gamesWeek;
      if (game.seconds) {
        r.minutesWeek += static_cast<float>(*game.seconds) / 60.0f;
      } else {
        r.minutesWeek += EstimatedGameSeconds(g.grade, g.averageWpm) / 60.0f;
        r.minutesEstimated = true;
      }
    }
  }

  std::map<int, OverviewGrade> grades;
  for (auto& [key, c] : children) {
    OverviewRow& r = c.row;
    // A child exists here only through a game, so n is at least 1 and the division below is never
    // by zero.
    const std::size_t n = c.comprehension.size(), from = n > 5 ? n - 5 : 0;
    float sum = 0.0f;
    for (std::size_t i = from; i < n; ++i) sum += static_cast<float>(c.comprehension[i]) / 10.0f;
    r.comprehension = sum / static_cast<float>(n - from);
    r.trend = ComprehensionTrend(c.comprehension);
    r.lowComprehension = r.comprehension < kLowComprehension;
    // Needs three games, each strictly slower: 90, 85, 80 is falling, while 90, 85, 85 is not.
    r.speedFalling = c.speeds.size() == 3 && c.speeds[1] < c.speeds[0] && c.speeds[2] < c.speeds[1];
    // A game dated after today gives 0 instead of a negative number, and so does a child without
    // any readable date.
    r.daysSince = todayNumber && c.lastDay >= 0 ? std::max(0, *todayNumber - c.lastDay) : 0;
    OverviewGrade& grade = grades[r.grade];
    grade.grade = r.grade;
    // Empties the child's row, so nothing may read r after this.
    grade.rows.push_back(std::move(r));
  }
  for (auto& [number, grade] : grades) {
    SortRows(grade.rows, sort);
    // The pointers are taken after the sort and used up before the grade is moved into the result.
    std::vector<const OverviewRow*> rows;
    for (const OverviewRow& r : grade.rows) rows.push_back(&r);
    grade.average = AverageOf(rows);
    o.grades.push_back(std::move(grade));
  }
  // Averages over all children, not over the grades' averages: one child with 10 games and three
  // with 2 each give 16 / 4 = 4. The pointers are taken only now that o.grades no longer grows.
  std::vector<const OverviewRow*> all;
  for (const OverviewGrade& grade : o.grades)
    for (const OverviewRow& r : grade.rows) all.push_back(&r);
  o.average = AverageOf(all);
  return o;
}

// Everything between the brackets is sent to the browser, CSS comments included. On narrow screens
// the names stay in place while the table scrolls, and their backgrounds must be opaque or the
// moving cells would show through.
const char kOverviewCss[] = R"(
.overview-note { margin: 0.3em 0; }
.scroll { overflow-x: auto; max-width: 100%; position: relative; }  /* holds the hidden words too */
.overview-note .flag::before, table.overview .flag::before { content: none; }  /* the symbol is in the text */
table.overview { border-collapse: collapse; font-size: 0.9em; margin: 0.3em 0 1em; }
table.overview th, table.overview td { border: 1px solid #bbb; padding: 2px 6px; text-align: right; }
table.overview .text { text-align: left; }
table.overview thead th { background: #f2f2f2; font-weight: 600; vertical-align: bottom; }
table.overview thead th.sorted { background: #dde8f5; }
table.overview tbody th { font-weight: normal; white-space: nowrap; }
@media screen and (max-width: 600px) {
  table.overview tbody th, table.overview tfoot th { position: sticky; left: 0; background: #fff; z-index: 1; }
  table.overview tr.marked th { background: #fff4e0; }
  table.overview tr.average th { background: #f7f7f7; }
}
table.overview tr.average th, table.overview tr.average td { background: #f7f7f7; font-style: italic; }
table.overview tr.marked th, table.overview tr.marked td { background: #fff4e0; }
.flag { font-weight: 700; white-space: nowrap; }
.why { font-size: 0.85em; }
.trend { font-weight: 700; }
.vh { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; overflow: hidden;
      clip: rect(0 0 0 0); white-space: nowrap; border: 0; }
h2.grade-group { font-size: 1.15em; margin: 0.8em 0 0.2em; }
@media print {
  @page { size: A4; margin: 10mm; }
  body { font-size: 9pt; }
  table.overview { font-size: 8pt; margin: 0.1em 0 0.4em; }
  table.overview th, table.overview td { padding: 0 3px; }
  h2.grade-group { font-size: 10pt; margin: 0.3em 0 0.1em; }
  .overview-note { margin: 0.1em 0; font-size: 8pt; }
  table.overview tr { break-inside: avoid; page-break-inside: avoid; }
  .scroll { overflow: visible; }
  table.overview a { color: inherit; text-decoration: none; }
}
)";

// Expects the rows already sorted and does not reorder them. The note on left-out lines stands
// outside the first branch, so it also appears when no line was a game.
std::string OverviewHtml(const ClassOverview& o, const OverviewSort& sort, const std::string& classHref) {
  std::string h;
  const std::string weekText = WeekStartText(o.weekStart);
  if (o.grades.empty()) {
    h += "<p class=\"overview-note\">No games yet: the children's games show here once they have played in this "
         "class.</p>\n";
  } else {
    std::size_t children = 0;
    for (const OverviewGrade& g : o.grades) children += g.rows.size();
    h += "<p class=\"overview-note\">" + std::to_string(children) + (children == 1 ? " child, " : " children, ") +
         std::to_string(o.games) + (o.games == 1 ? " game" : " games") + ". Games and minutes of this week (from " +
         HtmlEscape(weekText) + "); days since the last game counted to today, " + HtmlEscape(o.today) +
         ". Speeds in words per minute (a game's average).</p>\n";
    h += "<p class=\"overview-note\"><span class=\"flag\">&#9873; help</span> marks a child who needs attention: "
         "comprehension below 60 % over the last five games, or reading speed falling over the last three games "
         "(each game slower than the one before). Trend of comprehension: &#8593; rising, &#8595; falling, &#8594; "
         "about the same (the last five games against the five before). &#8776; minutes estimated from the "
         "games' speeds.</p>\n";
  }
  if (o.skipped > 0)
    h += "<p class=\"overview-note\">" + std::to_string(o.skipped) +
         (o.skipped == 1 ? " line of the log is" : " lines of the log are") + " not a game&#39;s and left out.</p>\n";
  for (const OverviewGrade& g : o.grades) {
    const std::string grade = std::to_string(g.grade);
    h += "<h2 class=\"grade-group\" id=\"grade-" + grade + "\">Grade " + grade + "</h2>\n";
    h += "<div class=\"scroll\"><table class=\"overview\">\n<caption class=\"vh\">Grade " + grade +
         ", this week from " + HtmlEscape(weekText) + "</caption>\n";
    h += HeadRow(sort, classHref);
    h += "<tbody>\n";
    for (const OverviewRow& r : g.rows) h += RowHtml(r, classHref);
    h += "</tbody>\n<tfoot>\n" + AverageRow("average of grade " + grade, g.average);
    // Finds the last grade by address, which works because g is a reference into o.grades. The
    // class average thus appears once, at the foot of the last table.
    if (&g == &o.grades.back()) h += AverageRow("average of the class", o.average);
    h += "</tfoot>\n</table></div>\n";
  }
  return h;
}

std::string QueryEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable must be unsigned: a negative char shifted right would index before kHex. "é"
  // is the bytes C3 A9 and becomes "%C3%A9"; a space becomes "%20".
  for (unsigned char ch : text) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
        ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

std::string ChildQuery(const std::string& name, int grade) {
  // Encoding keeps a '&' or '=' within a name from being read as the start of another field.
  return "name=" + QueryEncode(name) + "&grade=" + std::to_string(grade);
}

}  // namespace rs
