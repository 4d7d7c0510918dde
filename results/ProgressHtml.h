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
// or for each run of games when there are more than kSvgColumns.
inline constexpr std::size_t kSvgColumns = 640;
ChartSeries SvgSeries(std::size_t games);
std::string ProgressSvg(const ChildProgress& child);
std::string ProgressSvg(const ChildSummary& child, const ChartSeries& series);

// The page in pieces, in this order, so that it can be written as the log
// is read: its start; a card with the summary and the chart of each child;
// the heading of the table of every game; per child the table's start, a
// row for each game, the table's end; the page's end.
std::string ProgressHtmlStart(const std::string& source, std::size_t children, std::size_t games);
std::string ProgressHtmlCard(const ChildSummary& child, const ChartSeries& series);
std::string ProgressHtmlGamesHeading();
std::string ProgressHtmlGamesStart(const ChildSummary& child);
std::string ProgressHtmlGameRow(std::size_t number, const GameRecord& game);
std::string ProgressHtmlGamesEnd();
std::string ProgressHtmlEnd();

// The whole page; `source` says where the log was read.
std::string ProgressHtml(const std::vector<ChildProgress>& children, const std::string& source);

}  // namespace rs
