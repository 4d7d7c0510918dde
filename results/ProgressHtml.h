#pragma once
// The progress report as one self-contained web page: per child a table
// and a chart (SVG) of reading speed and comprehension over the games, in
// the colour of the child's grade. It has no scripts and loads nothing
// from elsewhere; every text from the log is escaped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "results/ProgressReport.h"

namespace rs {

// Text made safe for HTML content and attribute values.
std::string HtmlEscape(std::string_view text);

// The colour of a grade's charts, as #rrggbb.
const char* GradeColour(int grade);

// The chart of one child as an inline SVG element: a point for each game,
// or for each run of games when there are more than the chart's columns:
// kSvgColumns on a page of a few children, fewer on a school's page (down
// to about one a week of a school year), so that the page stays small
// enough to open at once.
inline constexpr std::size_t kSvgColumns = 640;
std::size_t SvgColumns(std::size_t children);
ChartSeries SvgSeries(std::size_t games, std::size_t children = 1);
std::string ProgressSvg(const ChildProgress& child);
std::string ProgressSvg(const ChildSummary& child, const ChartSeries& series);

// A page holds the table of every game when it is of at most
// kEveryGameLimit games, or of the child of one name (--name); a school's
// page has each child's chart instead.
inline constexpr std::size_t kEveryGameLimit = 2000;
bool PageHasEveryGame(std::size_t games, bool named);

// The page in pieces, in this order, so that it can be written as the log
// is read: its start; the overview, one row per child, its days since the
// last game counted to `today` (2026-03-02); a card with the summary and
// the chart of each child; the heading of the table of every game and per
// child the table's start, a row for each game, the table's end (or, on a
// page without them, the note that says where to find them); the page's
// end.
std::string ProgressHtmlStart(const std::string& source, std::size_t children, std::size_t games);
std::string ProgressHtmlOverviewStart(const std::string& today);
std::string ProgressHtmlOverviewRow(const ChildSummary& child, const std::string& today);
std::string ProgressHtmlOverviewEnd();
std::string ProgressHtmlCard(const ChildSummary& child, const ChartSeries& series);
std::string ProgressHtmlGamesHeading();
std::string ProgressHtmlGamesStart(const ChildSummary& child);
std::string ProgressHtmlGameRow(std::size_t number, const GameRecord& game);
std::string ProgressHtmlGamesEnd();
std::string ProgressHtmlEveryGameLeftOut(std::size_t games);
std::string ProgressHtmlEnd();

// The whole page; `source` says where the log was read, `named` that the
// children are those of one name.
std::string ProgressHtml(const std::vector<ChildProgress>& children, const std::string& source,
                         const std::string& today = LocalToday(), bool named = false);

}  // namespace rs
