#pragma once
// A child's page on the teachers' pages: the summary and the chart of the
// progress report, every game with its date, the sentences missed in the
// last games, and the way to the removal of the child's data.
#include <optional>
#include <string>
#include <vector>

#include "results/ProgressReport.h"
#include "server/dashboard/ClassOverview.h"

namespace rs {

// The games of the child `name` (exactly so) of grade `grade`; nullopt
// when the class has none.
std::optional<ChildProgress> FindChild(const std::vector<OverviewGame>& games, const std::string& name, int grade);

// The body of a child's page, counted to `today` (2026-12-17); `classHref`
// is the class's address (/teacher/class/CODE); `missedSentences` the HTML
// of the sentences the child missed in the last games (empty: none shown).
std::string ChildPageHtml(const ChildProgress& child, const std::string& today, const std::string& classHref,
                          const std::string& missedSentences = "");
// The page's own style rules.
extern const char kChildPageCss[];

}  // namespace rs
