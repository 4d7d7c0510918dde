/*
 * Writes the section of a child's page on missed sentences. The overload with a store fetches the
 * games and hands them to the one that writes, which makes a block of each through GameHtml. The
 * heading and settings of a block come from the game's first line, so a game without lines must be
 * skipped before that.
 */
#include "server/dashboard/MissedSentences.h"

#include "results/ProgressHtml.h"

namespace rs {

namespace {

// 2026-03-02T09:15:00+01:00 -> 2026-03-02 09:15
std::string ShownWhen(const std::string& when) {
  // Character 10 is the T and 11 to 15 are hours and minutes, hence at least 16 characters.
  // Anything else is shown as stored.
  if (when.size() >= 16 && when[10] == 'T') return when.substr(0, 10) + " " + when.substr(11, 5);
  return when;
}

std::string GameHtml(const ClassStore::MissedGame& game) {
  const MissedRecord& first = game.lines.front();
  std::size_t missed = 0;
  // A line with sentence 0 names no missed sentence and is not counted. A game with only such a
  // line shows "0 sentences missed" and no table.
  for (const MissedRecord& r : game.lines) missed += r.sentence > 0 ? 1 : 0;
  std::string html = "<div class=\"missed-game\">\n<h3>" + HtmlEscape(ShownWhen(first.when)) + "</h3>\n<p>Reading check " +
                     std::string(first.readingCheck ? "on" : "off") + ", " + std::to_string(first.seconds) +
                     " seconds, " + std::to_string(missed) + (missed == 1 ? " sentence" : " sentences") +
                     " missed.</p>\n";
  if (missed == 0) return html + "</div>\n";
  html +=
      "<table>\n<thead><tr><th scope=\"col\">Sentence</th><th scope=\"col\">Shown</th>"
      "<th scope=\"col\">Chosen</th></tr></thead>\n<tbody>\n";
  for (const MissedRecord& r : game.lines) {
    if (r.sentence == 0) continue;
    // An empty choice means that no answer came in time.
    html += "<tr><td>" + std::to_string(r.sentence) + "</td><td>" + HtmlEscape(r.shown) + "</td><td>" +
            (r.chosen.empty() ? std::string("<em>not in time</em>") : HtmlEscape(r.chosen)) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n</div>\n";
}

}  // namespace

std::string MissedSentencesHtml(const std::string& name, int grade, const std::vector<ClassStore::MissedGame>& games) {
  std::string html = "<section class=\"missed\">\n<h2>Missed sentences</h2>\n";
  if (games.empty()) return html + "<p>No missed sentences recorded yet.</p>\n</section>\n";
  html += "<p>The sentences " + HtmlEscape(name) + " (grade " + std::to_string(grade) +
          ") answered wrongly or not in time in the last " +
          (games.size() == 1 ? std::string("game") : std::to_string(games.size()) + " games") +
          " recorded, the latest first.</p>\n";
  // GameHtml calls front(), which is undefined on an empty list.
  for (const ClassStore::MissedGame& game : games)
    if (!game.lines.empty()) html += GameHtml(game);
  return html + "</section>\n";
}

std::string MissedSentencesHtml(ClassStore& store, long long classId, const std::string& name, int grade) {
  return MissedSentencesHtml(name, grade, store.ChildMissed(classId, name, grade, kMissedGamesShown));
}

}  // namespace rs
