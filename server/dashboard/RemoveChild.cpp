/*
 * Finds a child's games among log lines and builds the bodies of the two pages around a removal.
 * IsGameOf decides what belongs to a child, and CountGamesOf counts with that same test. The page
 * builders delete nothing: they print the numbers passed to them, and the confirmation's form
 * posts the name, the grade and a confirm field to the class's address.
 */
#include "server/dashboard/RemoveChild.h"

#include <string_view>

#include "results/ProgressHtml.h"
#include "results/ProgressLog.h"

namespace rs {

namespace {

std::string Plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool IsGameOf(const std::string& line, const std::string& name, int grade) {
  // The view is shortened, not the stored line, so a line ending in CR LF is parsed as the bare
  // record.
  std::string_view text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string reason;
  // A line that does not parse gives nullopt and so counts as nobody's game; the reason is not
  // passed on.
  const std::optional<GameRecord> game = ParseProgressLine(text, reason);
  return game && game->grade == grade && game->name == name;
}

long long CountGamesOf(const std::vector<std::string>& lines, const std::string& name, int grade) {
  long long n = 0;
  for (const std::string& line : lines)
    if (IsGameOf(line, name, grade)) ++n;
  return n;
}

std::string RemoveConfirmBody(const std::string& name, int grade, long long games, int entries,
                              const std::string& tokenField, const std::string& base, long long missed) {
  const std::string who = "<strong>" + HtmlEscape(name) + "</strong> of grade " + std::to_string(grade);
  std::string html = "<h2>Remove the data of " + who + "</h2>\n";
  html += "<p>This removes " + Plural(games, "game", "games") + " from the class's log and " +
          Plural(entries, "entry", "entries") + " from the grade's high-score table";
  if (missed > 0) html += ", and the missed sentences of " + Plural(missed, "game", "games");
  html += ". It cannot be undone.</p>\n";
  // tokenField goes in as ready HTML, while name and base are escaped so that a quote in them
  // cannot end the attribute. The browser undoes the escaping when it posts the name.
  html += "<form method=\"post\" action=\"" + HtmlEscape(base) + "/remove\">" + tokenField +
          "<input type=\"hidden\" name=\"name\" value=\"" + HtmlEscape(name) +
          "\"><input type=\"hidden\" name=\"grade\" value=\"" + std::to_string(grade) +
          "\"><input type=\"hidden\" name=\"confirm\" value=\"yes\">"
          "<button type=\"submit\">Remove this child's data</button></form>\n";
  html += "<p><a href=\"" + HtmlEscape(base) + "\">Back to the class</a></p>\n";
  return html;
}

std::string RemovedBody(const std::string& name, int grade, long long games, int entries, const std::string& base,
                        long long missed) {
  std::string html = "<h2>Removed</h2>\n<p>The data of <strong>" + HtmlEscape(name) + "</strong> of grade " +
                     std::to_string(grade) + " is removed: " + Plural(games, "game", "games") +
                     " from the log and " + Plural(entries, "entry", "entries") + " from the high-score table";
  if (missed > 0) html += ", and the missed sentences of " + Plural(missed, "game", "games");
  html += ".</p>\n";
  html += "<p><a href=\"" + HtmlEscape(base) + "\">Back to the class</a></p>\n";
  return html;
}

}  // namespace rs
