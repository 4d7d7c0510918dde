/*
 * Builds the body of one child's page from the games of a class. FindChild picks the child's
 * records out of the class's list, and ChildPageHtml turns them into a summary card with a chart,
 * a line on the last game, the missed sentences and a table of games. Both work only on what they
 * are given: the day comes in as `today`, so the same input gives the same page.
 */
#include "server/dashboard/ChildPage.h"

#include <algorithm>

#include "results/ProgressHtml.h"

namespace rs {

std::optional<ChildProgress> FindChild(const std::vector<OverviewGame>& games, const std::string& name, int grade) {
  ChildProgress child;
  child.name = name;
  child.grade = grade;
  for (const OverviewGame& g : games)
    if (g.record.grade == grade && g.record.name == name) child.games.push_back(g.record);
  // A child exists here only through its games, so a found child has at least one. The records
  // keep the order of `games`, which is also the order of the chart and of the table rows.
  if (child.games.empty()) return std::nullopt;
  return child;
}

// The back and removal links are hidden in print, so a printed page holds only the report. Wide
// tables scroll inside their own box instead of widening the page.
const char kChildPageCss[] = R"(
.card { break-inside: avoid; page-break-inside: avoid; }
.card h2 { font-size: 1.3em; border-bottom: 3px solid; padding-bottom: 0.15em; margin-bottom: 0.5em; }
.card h2 .grade { font-weight: normal; font-size: 0.8em; }
.scroll { overflow-x: auto; max-width: 100%; position: relative; }
table.summary, table.games { border-collapse: collapse; margin: 0.5em 0; font-size: 0.9em; }
table.summary th, table.summary td, table.games th, table.games td { border: 1px solid #bbb; padding: 3px 8px;
  text-align: right; white-space: nowrap; }
table.summary th, table.games th { background: #f2f2f2; font-weight: 600; }
td.text, th.text { text-align: left; }
svg.chart { display: block; max-width: 100%; height: auto; font-size: 11px; fill: #222; }
svg.chart text.date { font-size: 10px; }
section.games h3 { font-size: 1em; margin: 1em 0 0.2em; }
p.remove { margin-top: 2em; }
@media print { p.back, p.remove { display: none; } }
)";

std::string ChildPageHtml(const ChildProgress& child, const std::string& today, const std::string& classHref,
                          const std::string& missedSentences) {
  const ChildSummary summary = SummaryOf(child);
  // The series is made for the number of games first and then given each of them, so the two must
  // come from the same list.
  ChartSeries series = SvgSeries(child.games.size());
  for (const GameRecord& g : child.games) series.Add(g);
  const std::string query = ChildQuery(child.name, child.grade);

  std::string h = "<p class=\"back\"><a href=\"" + HtmlEscape(classHref) + "\">&#8592; Back to the class overview</a></p>\n";
  h += ProgressHtmlCard(summary, series);
  // If either date gives no day number, the whole paragraph is left out.
  const std::optional<int> now = DayNumber(today), last = DayNumber(summary.lastDay);
  if (now && last) {
    // With today 2026-12-17, a last game on 2026-12-15 gives 2, \"2 days ago\". A last game dated
    // after today would be negative and is shown as \"today\".
    const int since = std::max(0, *now - *last);
    h += "<p class=\"since\">Last game on " + HtmlEscape(summary.lastDay) + ": " +
         (since == 0 ? std::string("today") : since == 1 ? std::string("1 day ago") : std::to_string(since) + " days ago") +
         "; " + std::to_string(summary.DaysPlayed()) + (summary.DaysPlayed() == 1 ? " day" : " days") +
         " with games.</p>\n";
  }
  // The sentences missed in the last games stand here.
  h += "<section class=\"missed\" id=\"missed\">\n" + missedSentences + "</section>\n";
  // The start, the rows and the end make up one table and must stay in this order; rows are
  // numbered from 1.
  h += "<div class=\"scroll\">\n" + ProgressHtmlGamesStart(summary);
  for (std::size_t i = 0; i < child.games.size(); ++i) h += ProgressHtmlGameRow(i + 1, child.games[i]);
  h += ProgressHtmlGamesEnd() + "</div>\n";
  // The query is joined on with \"?\", so classHref must not have one of its own. The joined link
  // is escaped as a whole, since it stands in an attribute.
  h += "<p class=\"remove\"><a href=\"" + HtmlEscape(classHref + "/remove?" + query) +
       "\">Remove this child&#39;s data</a></p>\n";
  return h;
}

}  // namespace rs
