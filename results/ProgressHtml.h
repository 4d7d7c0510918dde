#pragma once
// The progress report as one self-contained web page: per child a table
// and a chart (SVG) of reading speed and comprehension over the games, in
// the colour of the child's grade. It has no scripts and loads nothing
// from elsewhere; every text from the log is escaped.
#include <string>
#include <string_view>
#include <vector>

#include "results/ProgressReport.h"

namespace rs {

// Text made safe for HTML content and attribute values.
std::string HtmlEscape(std::string_view text);

// The colour of a grade's charts, as #rrggbb.
const char* GradeColour(int grade);

// The chart of one child as an inline SVG element.
std::string ProgressSvg(const ChildProgress& child);

// The whole page; `source` says where the log was read.
std::string ProgressHtml(const std::vector<ChildProgress>& children, const std::string& source);

}  // namespace rs
