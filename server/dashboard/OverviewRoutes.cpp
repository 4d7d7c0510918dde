// The routes of the class overview, a child's page and the downloads.
#include <httplib.h>

#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "results/ProgressHtml.h"
#include "results/ProgressReport.h"
#include "server/dashboard/ChildPage.h"
#include "server/dashboard/ClassOverview.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/Downloads.h"
#include "server/dashboard/MissedSentences.h"
#include "server/dashboard/TeacherGate.h"

namespace rs {

namespace {

// The visit and the class of a request for a class's page, or nullopt
// when the gate has answered it (401, 403, 404).
struct ClassVisit {
  Visit visit;
  ClassStore::Class cls;
};

// The gate settles first who is asking, then whether that visit may have the class, as ClassOf
// needs the visit. matches[1] is the class code, so each route that leads here must have the code
// as the first group of its pattern. On nullopt the answer is already written and the caller must
// return without touching `res`.
std::optional<ClassVisit> Enter(TeacherGate& gate, const httplib::Request& req, httplib::Response& res) {
  std::optional<Visit> visit = gate.Visitor(req, res);
  if (!visit) return std::nullopt;
  std::optional<ClassStore::Class> cls = gate.ClassOf(*visit, req.matches[1].str(), res);
  if (!cls) return std::nullopt;
  return ClassVisit{std::move(*visit), std::move(*cls)};
}

// The class's log lines; nullopt when the database cannot be read now
// (answered with 503).
std::optional<std::vector<std::string>> LogLines(TeacherGate& gate, const ClassVisit& v, httplib::Response& res) {
  // Caught here, where the visit and class are known, so that the 503 page keeps the class's
  // frame. The error's text goes to standard error only; the teacher reads a plain sentence.
  try {
    return gate.Store().GameLines(v.cls.id);
  } catch (const StoreError& e) {
    std::fprintf(stderr, "readsprint-server: cannot read the log of class %s: %s\n", v.cls.code.c_str(), e.what());
    res.set_header("Retry-After", "5");
    SendPage(res, 503,
             ClassPage("Not now", "<p>The class&#39;s games cannot be read just now. Try again in a moment.</p>\n",
                       v.visit, v.cls, ClassPlace::kOverview));
    return std::nullopt;
  }
}

// A grade written 1 to 6, or 0.
int GradeOf(const std::string& text) { return text.size() == 1 && text[0] >= '1' && text[0] <= '6' ? text[0] - '0' : 0; }

void Overview(TeacherGate& gate, const httplib::Request& req, httplib::Response& res) {
  const std::optional<ClassVisit> v = Enter(gate, req, res);
  if (!v) return;
  const std::optional<std::vector<std::string>> lines = LogLines(gate, *v, res);
  if (!lines) return;
  // The same `sort` goes to MakeOverview and to OverviewHtml below, so that the page's order and
  // what it says of the order agree.
  const OverviewSort sort = ParseOverviewSort(req.get_param_value("sort"), req.get_param_value("order"));
  // OverviewGames takes this by reference; MakeOverview is not given it, so it is copied into the
  // overview afterwards.
  std::size_t skipped = 0;
  std::vector<OverviewGame> games = OverviewGames(*lines, skipped);
  // The playing time of each game whose missed sentences came with it.
  const std::map<ClassStore::GameKey, int> seconds = gate.Store().GameSeconds(v->cls.id);
  // The log lines and the playing times come from separate store calls and are joined by time,
  // name and grade together. A game without a match keeps the `seconds` it had from OverviewGames.
  if (!seconds.empty()) {
    for (OverviewGame& game : games) {
      const auto found = seconds.find({game.record.when, game.record.name, game.record.grade});
      if (found != seconds.end()) game.seconds = found->second;
    }
  }
  ClassOverview overview = MakeOverview(games, LocalToday(), sort);
  overview.skipped = skipped;
  SendPage(res, 200,
           ClassPage("Overview", OverviewHtml(overview, sort, ClassHref(v->cls)), v->visit, v->cls,
                     ClassPlace::kOverview, kOverviewCss));
}

void Child(TeacherGate& gate, const httplib::Request& req, httplib::Response& res) {
  const std::optional<ClassVisit> v = Enter(gate, req, res);
  if (!v) return;
  const std::optional<std::vector<std::string>> lines = LogLines(gate, *v, res);
  if (!lines) return;
  const std::string name = req.get_param_value("name");
  // "3" gives 3; "0", "7", "03" and a missing field all give 0, which no child has.
  const int grade = GradeOf(req.get_param_value("grade"));
  std::size_t skipped = 0;
  // With grade 0 the log is not parsed at all and the answer is the 404 below. Otherwise name and
  // grade must both fit, since one name may occur in two grades.
  const std::optional<ChildProgress> child = grade == 0 ? std::nullopt : FindChild(OverviewGames(*lines, skipped), name, grade);
  if (!child) {
    // The page does not repeat the name asked for, only that there is no such child.
    SendPage(res, 404,
             ClassPage("No such child",
                       "<p>This class has no games of a child of this name and grade.</p>\n<p><a href=\"" +
                           HtmlEscape(ClassHref(v->cls)) + "\">Back to the class overview</a></p>\n",
                       v->visit, v->cls, ClassPlace::kChild));
    return;
  }
  // Games may have been logged without a name; such a child gets a title all the same.
  const std::string title = (child->name.empty() ? std::string("(no name)") : child->name) + ", grade " +
                            std::to_string(child->grade);
  // The missed sentences are asked for with the name and grade of the child found, not with the
  // request's own text.
  SendPage(res, 200,
           ClassPage(title, ChildPageHtml(*child, LocalToday(), ClassHref(v->cls),
                                           MissedSentencesHtml(gate.Store(), v->cls.id, child->name, child->grade)), v->visit, v->cls,
                     ClassPlace::kChild, kChildPageCss));
}

// Does not read the log: the page holds only links, so it opens even while the games cannot be
// read.
void DownloadsPage(TeacherGate& gate, const httplib::Request& req, httplib::Response& res) {
  const std::optional<ClassVisit> v = Enter(gate, req, res);
  if (!v) return;
  SendPage(res, 200,
           ClassPage("Downloads", DownloadsHtml(ClassHref(v->cls), v->cls.code), v->visit, v->cls,
                     ClassPlace::kDownloads));
}

void Csv(TeacherGate& gate, const httplib::Request& req, httplib::Response& res) {
  const std::optional<ClassVisit> v = Enter(gate, req, res);
  if (!v) return;
  const std::optional<std::vector<std::string>> lines = LogLines(gate, *v, res);
  if (!lines) return;
  // SendPage is for HTML, so this answer sets its own headers: no-store keeps children's results
  // out of caches, and nosniff holds the browser to the type given. All of it comes after
  // LogLines, which may already have answered with a 503 page.
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The code is 8 letters of the class code alphabet: nothing to quote.
  res.set_header("Content-Disposition", "attachment; filename=\"PROGRESS-" + v->cls.code + ".csv\"");
  res.set_content(ClassProgressCsv(*lines), "text/csv; charset=utf-8");
}

void Report(TeacherGate& gate, const httplib::Request& req, httplib::Response& res) {
  const std::optional<ClassVisit> v = Enter(gate, req, res);
  if (!v) return;
  const std::optional<std::vector<std::string>> lines = LogLines(gate, *v, res);
  if (!lines) return;
  // Filled inside the try and sent after it, so that a failure while making the report leads to
  // one answer, the 503 page, and not to a second one on top of the first.
  std::string page;
  try {
    page = ClassReportHtml(*lines, v->cls.name, LocalToday());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "readsprint-server: the report of class %s: %s\n", v->cls.code.c_str(), e.what());
    SendPage(res, 503,
             ClassPage("Not now", "<p>The report cannot be made just now. Try again in a moment.</p>\n", v->visit,
                       v->cls, ClassPlace::kDownloads));
    return;
  }
  // The report is a web page of its own, made to be kept or printed, so it is sent without the
  // class's frame.
  SendPage(res, 200, page);
}

}  // namespace

// The handlers hold the gate by reference, so it must live as long as the server can call them.
// httplib matches a pattern against the whole path and [^/]+ stops at a slash, so the first route
// does not take "/teacher/class/X/child" and the order of the routes does not matter. The dots of
// the file names are escaped to stand for themselves.
void AddOverviewRoutes(httplib::Server& server, TeacherGate& gate) {
  server.Get(R"(/teacher/class/([^/]+))", [&gate](const httplib::Request& req, httplib::Response& res) {
    Overview(gate, req, res);
  });
  server.Get(R"(/teacher/class/([^/]+)/child)", [&gate](const httplib::Request& req, httplib::Response& res) {
    Child(gate, req, res);
  });
  server.Get(R"(/teacher/class/([^/]+)/downloads)", [&gate](const httplib::Request& req, httplib::Response& res) {
    DownloadsPage(gate, req, res);
  });
  server.Get(R"(/teacher/class/([^/]+)/PROGRESS\.CSV)", [&gate](const httplib::Request& req, httplib::Response& res) {
    Csv(gate, req, res);
  });
  server.Get(R"(/teacher/class/([^/]+)/report\.html)", [&gate](const httplib::Request& req, httplib::Response& res) {
    Report(gate, req, res);
  });
}

}  // namespace rs
