/*
 * Builds the progress report as HTML text with inline SVG charts, held in strings from start to
 * finish. Games are fed into a ChartSeries, which gathers them into at most a set number of
 * points, and the chart is drawn from that series together with the child's summary. The page
 * comes in pieces that open and close each other's tags, so they only make a valid page in the
 * order in which ProgressHtml joins them. Text from the log passes through HtmlEscape once, at the
 * place where it enters the markup. The pieces share no state, so a caller may write each one out
 * and drop it before asking for the next.
 */
#include "results/ProgressHtml.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace rs {

// Goes byte by byte, which is enough for UTF-8: the bytes of a longer character are never equal to
// one of these five ASCII characters. Both kinds of quote are replaced, so the result also fits
// inside an attribute. Text must pass through once only, since a second pass would turn "&lt;"
// into "&amp;lt;" and show the code to the reader.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

const char* GradeColour(int grade) {
  // Dark enough for white paper and for each other to tell apart.
  static const char* const kColours[7] = {"#555555", "#1b7837", "#2166ac", "#b2182b",
                                          "#762a83", "#c06000", "#00838f"};
  // Entry 0, the grey, stands for any grade outside 1 to 6, so the index stays within the table.
  return kColours[grade >= 1 && grade <= 6 ? grade : 0];
}

namespace {

// One decimal is fine enough for the drawing and keeps the many coordinates short. SVG needs a
// full stop as the decimal mark, and snprintf takes the mark from the C locale in force.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string DisplayName(const std::string& name) { return name.empty() ? "(no name)" : name; }

}  // namespace

std::size_t SvgColumns(std::size_t children) {
  // About 64,000 points on a page, and never fewer than the weeks of a year.
  constexpr std::size_t kPagePoints = 64000, kFewest = 52;
  // 64000 / 640 is 100, so up to 100 children keep all 640 columns. 200 children get 320 each, and
  // from 1231 children on the quotient falls below 52 and the minimum holds. No children at all
  // also end here, before the division below.
  if (children <= kPagePoints / kSvgColumns) return kSvgColumns;
  return std::max(kFewest, kPagePoints / children);
}

// The last argument is a twelfth of the games, rounded up: 30 games give 3, 12 give 1 and none
// give 0. It keeps the dates under the chart to about a dozen.
ChartSeries SvgSeries(std::size_t games, std::size_t children) {
  return ChartSeries(games, SvgColumns(children), (games + 11) / 12);
}

bool PageHasEveryGame(std::size_t games, bool named) { return named || games <= kEveryGameLimit; }

// Draws for a page of one child, so the series has the full number of columns. It is made for the
// number of games first and then given each of them in order.
std::string ProgressSvg(const ChildProgress& child) {
  ChartSeries series = SvgSeries(child.games.size());
  for (const GameRecord& g : child.games) series.Add(g);
  return ProgressSvg(SummaryOf(child), series);
}

std::string ProgressSvg(const ChildSummary& child, const ChartSeries& series) {
  // The plot is what the margins leave: 760 - 60 - 60 = 640 wide and 300 - 40 - 78 = 182 high,
  // with its base at y = 222. At 640 columns each point thus still has one unit of width. The
  // viewBox below repeats 760 and 300 as text and must change with them.
  const double width = 760, height = 300;
  const double left = 60, right = 60, top = 40, bottom = 78;
  const double plotW = width - left - right, plotH = height - top - bottom;
  const double base = top + plotH;
  const std::vector<double> speeds = series.Speeds(), comprehension = series.Comprehension();
  const std::size_t n = speeds.size();  // a point for each game, or for each run of games
  // The max keeps a child without points from dividing by zero.
  const double slot = plotW / static_cast<double>(std::max<std::size_t>(n, 1));
  const std::string colour = GradeColour(child.grade);
  // The step is a whole number, and the top of the scale is made from it again, so that the labels
  // at the grid lines are exact. A scale top of 250, for example, would give steps of 62 and a top
  // of 248. The step must not be 0, because speeds are divided by speedTop.
  const int step = SpeedScaleTop(child.bestSpeed) / 4;
  const double speedTop = 4.0 * step;
  const std::string name = HtmlEscape(DisplayName(child.name));
  // The middle of a point's slot. With 10 points a slot is 64 wide, so the first stands at 60 + 32
  // = 92 and the last at 668.
  auto x = [&](std::size_t i) { return left + slot * (static_cast<double>(i) + 0.5); };

  std::string s;
  s += "<svg class=\"chart\" viewBox=\"0 0 760 300\" width=\"760\" height=\"300\" role=\"img\" aria-label=\"Reading "
       "speed and comprehension of " + name + ", grade " + std::to_string(child.grade) + "\">\n";
  s += "<title>Reading speed and comprehension of " + name + ", grade " + std::to_string(child.grade) +
       "</title>\n";
  // Grid and both scales: speed on the left, comprehension on the right.
  for (int k = 0; k <= 4; ++k) {
    // SVG counts y downwards, so higher values are subtracted from the base: k = 2 lies at 222 -
    // 91 = 131. Both scales label the same five lines, k * step on the left and k * 25 on the
    // right.
    const double y = base - plotH * k / 4.0;
    s += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(left + plotW) + "\" y2=\"" + Num(y) +
         "\" stroke=\"" + (k == 0 ? "#333" : "#ddd") + "\" stroke-width=\"1\"/>\n";
    s += "<text x=\"" + Num(left - 6) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" +
         std::to_string(k * step) + "</text>\n";
    s += "<text x=\"" + Num(left + plotW + 6) + "\" y=\"" + Num(y + 4) + "\">" + std::to_string(k * 25) +
         "</text>\n";
  }
  s += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(left) + "\" y2=\"" + Num(base) +
       "\" stroke=\"#333\"/>\n";
  s += "<line x1=\"" + Num(left + plotW) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(left + plotW) + "\" y2=\"" +
       Num(base) + "\" stroke=\"#333\"/>\n";
  s += "<text transform=\"translate(16 " + Num(top + plotH / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">reading speed (words per minute)</text>\n";
  s += "<text transform=\"translate(" + Num(width - 14) + " " + Num(top + plotH / 2) +
       ") rotate(90)\" text-anchor=\"middle\">comprehension (%)</text>\n";

  // Comprehension: a pale bar per game, all of them one path.
  const double barW = std::clamp(slot * 0.6, 1.0, 40.0);
  std::string bars;
  for (std::size_t i = 0; i < n; ++i) {
    // Comprehension is taken as a percentage of the plot's height: 50 gives a bar 91 high. It must
    // not be negative, as the minus sign in the path below is written in front of the number.
    const double h = plotH * comprehension[i] / 100.0;
    // Each bar starts at its lower left corner, goes up, right and down again, and is closed along
    // the base. Its width is 0.6 of the slot, held between 1 and 40: 20 points have slots of 32
    // and bars of 19.2, while 640 points get bars of 1, which would otherwise be too thin to see
    // well.
    bars += (i ? " M" : "M") + Num(x(i) - barW / 2) + " " + Num(base) + "v-" + Num(h) + "h" + Num(barW) + "v" +
            Num(h) + "z";
  }
  if (n > 0)
    s += "<path class=\"bars\" d=\"" + bars + "\" fill=\"" + colour + "\" fill-opacity=\"0.22\" stroke=\"" + colour +
         "\" stroke-opacity=\"0.5\"/>\n";
  // Reading speed: a line through the games.
  std::string points;
  for (std::size_t i = 0; i < n; ++i) {
    // A speed above the top of the scale, which rounding the step down can cause, is drawn at the
    // top edge and not outside the plot.
    const double y = base - plotH * std::min(1.0, speeds[i] / speedTop);
    points += (i ? " " : "") + Num(x(i)) + "," + Num(y);
  }
  s += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + colour +
       "\" stroke-width=\"2.5\" stroke-linejoin=\"round\"/>\n";
  // Dots are 7 across, and 80 points have slots of 8, so they just stay apart; with more games the
  // line stands alone. The test uses the summary's count of games, so the summary and the series
  // must be of the same games.
  if (child.games <= 80) {
    for (std::size_t i = 0; i < n; ++i) {
      const double y = base - plotH * std::min(1.0, speeds[i] / speedTop);
      s += "<circle cx=\"" + Num(x(i)) + "\" cy=\"" + Num(y) + "\" r=\"3.5\" fill=\"" + colour + "\"/>\n";
    }
  }

  // The dates under the games, at most about a dozen of them.
  for (const auto& [i, day] : series.Days()) {
    // The text ends at the anchor and is turned by 40 degrees, so a date runs down to the left of
    // its point into the bottom margin. The index is that of a point in the series, as x() takes
    // it.
    s += "<text class=\"date\" transform=\"translate(" + Num(x(i) + 4) + " " + Num(base + 12) +
         ") rotate(-40)\" text-anchor=\"end\">" + HtmlEscape(day) + "</text>\n";
  }
  s += "<text x=\"" + Num(left + plotW / 2) + "\" y=\"" + Num(height - 4) +
       "\" text-anchor=\"middle\">date of the game</text>\n";

  // The legend.
  s += "<line x1=\"" + Num(left) + "\" y1=\"16\" x2=\"" + Num(left + 28) + "\" y2=\"16\" stroke=\"" + colour +
       "\" stroke-width=\"2.5\"/><circle cx=\"" + Num(left + 14) + "\" cy=\"16\" r=\"3.5\" fill=\"" + colour +
       "\"/>\n";
  s += "<text x=\"" + Num(left + 36) + "\" y=\"20\">reading speed (a game&#39;s average)</text>\n";
  s += "<rect x=\"" + Num(left + 330) + "\" y=\"9\" width=\"14\" height=\"14\" fill=\"" + colour +
       "\" fill-opacity=\"0.22\" stroke=\"" + colour + "\" stroke-opacity=\"0.5\"/>\n";
  s += "<text x=\"" + Num(left + 350) + "\" y=\"20\">comprehension</text>\n";
  s += "</svg>\n";
  return s;
}

namespace {

// The charts' sections are left undrawn by the browser until they come near the screen, with 470px
// as their assumed height, so that a long page opens quickly and its scroll bar stays steady. The
// print-color-adjust lines keep the coloured fills on paper. The class names here must match those
// written by the functions below.
constexpr char kStyle[] = R"(
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; color: #111; background: #fff;
       max-width: 820px; margin: 1.5em auto; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
p.source { color: #444; margin-top: 0; }
section { margin: 1.6em 0 2.4em; }
.card { break-inside: avoid; page-break-inside: avoid; }
section:not(.games) { content-visibility: auto; contain-intrinsic-size: auto 470px; }
h2 { font-size: 1.3em; border-bottom: 3px solid; padding-bottom: 0.15em; margin-bottom: 0.5em; }
.grade { font-weight: normal; font-size: 0.8em; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.9em; }
th, td { border: 1px solid #bbb; padding: 3px 8px; text-align: right; white-space: nowrap; }
th { background: #f2f2f2; font-weight: 600; }
td.text, th.text { text-align: left; }
svg.chart { display: block; max-width: 100%; height: auto; font-size: 11px; fill: #222; }
svg.chart text.date { font-size: 10px; }
h3 { font-size: 1em; margin: 1em 0 0.2em; }
table.overview { font-size: 0.85em; }
table.overview td, table.overview th { padding: 2px 5px; }
table.overview th { white-space: normal; }
p.note { color: #444; }
h1.games { page-break-before: always; break-before: page; margin-top: 2em; }
section.games { margin: 0.8em 0; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@media print { body { margin: 0; max-width: none; } section { page-break-before: auto; } }
)";

// The text goes in as it is, so a caller escapes whatever comes from the log; numbers formatted
// here need no escaping.
std::string TableCell(const std::string& text, bool isText = false) {
  return std::string(isText ? "<td class=\"text\">" : "<td>") + text + "</td>";
}

// Characters 11 to 15 of 2026-03-02T09:15:00+01:00 are 09:15. A shorter text gives an empty cell,
// where substr could otherwise throw.
std::string TimeOfGame(const GameRecord& g) {
  return g.when.size() >= 16 ? HtmlEscape(g.when.substr(11, 5)) : "";
}

}  // namespace

// The totals stand in the first paragraph, so a caller that writes the page piece by piece must
// have counted children and games before it starts.
std::string ProgressHtmlStart(const std::string& source, std::size_t children, std::size_t games) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing may be loaded or run, whatever the page holds.
  h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n";
  // The styles are part of the page because the policy above allows inline styles and no loaded
  // ones; the style attributes of the cards depend on it too.
  h += "<title>Reading progress</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  h += "<h1>Reading progress</h1>\n";
  h += "<p class=\"source\">From the game log " + HtmlEscape(source) + ": " + std::to_string(children) +
       (children == 1 ? " child, " : " children, ") + std::to_string(games) + (games == 1 ? " game" : " games") +
       ". A game&#39;s reading speed is its average in words per minute, as its report shows it.</p>\n";
  return h;
}

// The inner div keeps the heading, the summary and the chart together on one printed page. The
// series must already hold the child's games, since it is only read here.
std::string ProgressHtmlCard(const ChildSummary& child, const ChartSeries& series) {
  const std::string colour = GradeColour(child.grade);
  std::string h = "<section>\n<div class=\"card\">\n";
  h += "<h2 style=\"border-color: " + colour + "\">" + HtmlEscape(DisplayName(child.name)) +
       " <span class=\"grade\" style=\"color: " + colour + "\">grade " + std::to_string(child.grade) +
       "</span></h2>\n";
  h += "<table class=\"summary\">\n<tr><th>games</th><th>first day</th><th>last day</th><th>last speed</th>"
       "<th>best speed</th><th class=\"text\">comprehension of the last five games</th></tr>\n<tr>";
  h += TableCell(std::to_string(child.games)) + TableCell(HtmlEscape(child.firstDay)) +
       TableCell(HtmlEscape(child.lastDay)) + TableCell(std::to_string(child.lastSpeed)) +
       TableCell(std::to_string(child.bestSpeed));
  std::string last;
  // 866 and 1000 become "86.6 %, 100.0 %"; a child with fewer than five games simply has a shorter
  // list.
  for (int tenths : child.lastComprehension) last += (last.empty() ? "" : ", ") + TenthsText(tenths) + " %";
  h += TableCell(last, true) + "</tr>\n</table>\n";
  h += ProgressSvg(child, series);
  h += "</div>\n</section>\n";
  return h;
}

// Leaves the table open for the rows, until ProgressHtmlOverviewEnd closes it. Without a date for
// today the note is left out.
std::string ProgressHtmlOverviewStart(const std::string& today) {
  return "<h2 class=\"overview\">Every child at a glance</h2>\n" +
         (today.empty() ? std::string()
                        : "<p class=\"note\">Days since the last game are counted to " + HtmlEscape(today) + ".</p>\n") +
         "<table class=\"overview\">\n"
         "<tr><th class=\"text\">child</th><th>grade</th><th>games</th><th>days played</th><th>last day</th>"
         "<th>days since</th><th>last speed</th><th>best speed</th>"
         "<th class=\"text\">comprehension of the last five games (%)</th></tr>\n";
}

std::string ProgressHtmlOverviewRow(const ChildSummary& child, const std::string& today) {
  std::string since;
  const std::optional<int> now = DayNumber(today), last = DayNumber(child.lastDay);
  // The cell stays empty when either date cannot be read. From 2026-02-27 to 2026-03-02 it is 3
  // days, and a last game dated after today counts as 0, not as a negative number.
  if (now && last) since = std::to_string(std::max(0, *now - *last));
  std::string comprehension;
  for (int tenths : child.lastComprehension)
    comprehension += (comprehension.empty() ? "" : ", ") + TenthsText(tenths);
  return "<tr>" + TableCell(HtmlEscape(DisplayName(child.name)), true) + TableCell(std::to_string(child.grade)) +
         TableCell(std::to_string(child.games)) + TableCell(std::to_string(child.DaysPlayed())) +
         TableCell(HtmlEscape(child.lastDay)) + TableCell(since) + TableCell(std::to_string(child.lastSpeed)) +
         TableCell(std::to_string(child.bestSpeed)) + TableCell(comprehension, true) + "</tr>\n";
}

std::string ProgressHtmlOverviewEnd() { return "</table>\n"; }

// Takes the place of the heading and the tables of every game; a page has either this note or
// those.
std::string ProgressHtmlEveryGameLeftOut(std::size_t games) {
  return "<p class=\"note\">The table of every game is left out of a page of " + std::to_string(games) +
         " games: <code>readsprint --progress FOLDER --name NAME --html FILE</code> writes a child&#39;s page with "
         "every game.</p>\n";
}

std::string ProgressHtmlGamesHeading() { return "<h1 class=\"games\">Every game</h1>\n"; }

std::string ProgressHtmlGamesStart(const ChildSummary& child) {
  return "<section class=\"games\">\n<h3>" + HtmlEscape(DisplayName(child.name)) + ", grade " +
         std::to_string(child.grade) + "</h3>\n" +
         "<table class=\"games\">\n<tr><th>#</th><th class=\"text\">date</th><th>time</th>"
         "<th>correct</th><th>comprehension</th><th>speed at start</th><th>at end</th><th>average</th>"
         "<th>score</th></tr>\n";
}

std::string ProgressHtmlGameRow(std::size_t number, const GameRecord& g) {
  char score[48];
  // Whole digits without an exponent. The buffer is ample for scores that ParseProgressLine
  // accepts, which are below 10^12 and so have at most 13 digits once rounded.
  std::snprintf(score, sizeof score, "%.0f", g.score);
  return "<tr>" + TableCell(std::to_string(number)) + TableCell(HtmlEscape(g.Day()), true) + TableCell(TimeOfGame(g)) +
         TableCell(std::to_string(g.correct) + " of " + std::to_string(g.sentences)) +
         TableCell(TenthsText(g.comprehensionTenths) + " %") + TableCell(std::to_string(g.startWpm)) +
         TableCell(std::to_string(g.endWpm)) + TableCell(std::to_string(g.averageWpm)) + TableCell(score) +
         "</tr>\n";
}

std::string ProgressHtmlGamesEnd() { return "</table>\n</section>\n"; }

std::string ProgressHtmlEnd() { return "</body>\n</html>\n"; }

std::string ProgressHtml(const std::vector<ChildProgress>& children, const std::string& source,
                         const std::string& today, bool named) {
  // Counted before anything is written, because the start of the page shows the total and the
  // choice at the end depends on it.
  std::size_t games = 0;
  for (const auto& c : children) games += c.games.size();
  std::string h = ProgressHtmlStart(source, children.size(), games);
  h += ProgressHtmlOverviewStart(today);
  for (const auto& child : children) h += ProgressHtmlOverviewRow(SummaryOf(child), today);
  h += ProgressHtmlOverviewEnd();
  for (const auto& child : children) {
    // The number of children on the page sets the columns, so 200 children with long logs have 320
    // points each and not 640.
    ChartSeries series = SvgSeries(child.games.size(), children.size());
    for (const GameRecord& g : child.games) series.Add(g);
    h += ProgressHtmlCard(SummaryOf(child), series);
  }
  // 2000 games still get their tables, 2001 do not unless the page is of one name. This way out
  // must close the page itself.
  if (!PageHasEveryGame(games, named)) return h + ProgressHtmlEveryGameLeftOut(games) + ProgressHtmlEnd();
  // Every game, child by child, after the charts.
  h += ProgressHtmlGamesHeading();
  for (const auto& child : children) {
    h += ProgressHtmlGamesStart(SummaryOf(child));
    // Games are numbered from 1 for each child, in the order in which the child's record holds
    // them.
    for (std::size_t i = 0; i < child.games.size(); ++i) h += ProgressHtmlGameRow(i + 1, child.games[i]);
    h += ProgressHtmlGamesEnd();
  }
  h += ProgressHtmlEnd();
  return h;
}

}  // namespace rs
