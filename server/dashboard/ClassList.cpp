/*
 * Serves the teachers' list of classes and the form that makes a new one. Each request first gets
 * its Visit from the gate; without one the handler stops. List and the failures of Make answer
 * with the same Page, which reads the classes from the store each time, while a class that was
 * made answers with a redirect to its own page. AddClassListRoutes ties the handlers to the
 * server.
 */
#include "server/dashboard/ClassList.h"

#include <httplib.h>
#include <sodium.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "classroom/ClassCode.h"
#include "highscores/HighScoreFile.h"
#include "results/ProgressHtml.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/TeacherGate.h"

namespace rs {

namespace {

// AddClass is handed this function and not a finished code, so the store can draw codes itself.
// The bytes come from libsodium's random source, which makes one code no help in guessing another.
std::string NewCode() {
  unsigned char random[5];
  randombytes_buf(random, sizeof random);
  return MakeClassCode(random);
}

// A problem as a sentence: capital first letter, full stop.
std::string Sentence(std::string text) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can hold for letters outside ASCII. Empty text gives just \".\".
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

class ClassListRoutes {
 public:
  // The gate is held by reference and must outlive the server's routes; the content folder is
  // copied.
  ClassListRoutes(TeacherGate& gate, const ServedFolders& folders) : gate_(gate), content_(folders.content) {}

  void List(const httplib::Request& req, httplib::Response& res) {
    const std::optional<Visit> visit = gate_.Visitor(req, res);
    if (!visit) return;
    SendPage(res, 200, Page(*visit, "", ""));
  }

  void Make(const httplib::Request& req, httplib::Response& res) {
    // Changer is asked here and not Visitor, as this request changes the store.
    const std::optional<Visit> visit = gate_.Changer(req, res);
    if (!visit) return;
    const std::string name = FormField(req, "name");
    // Checked before the file is read or the store touched, so a bad name changes nothing. The
    // typed name goes back into the form to be mended.
    if (const std::string problem = ClassNameProblem(name); !problem.empty()) {
      SendPage(res, 400, Page(*visit, "<p class=\"error\">" + HtmlEscape(Sentence(problem)) + "</p>", name));
      return;
    }
    std::string table;
    if (std::string why = ShippedTable(table); !why.empty()) {
      // The reason, with its path, goes to the server's log; the teacher gets a plain sentence.
      std::fprintf(stderr, "readsprint-server: %s\n", why.c_str());
      SendPage(res, 500,
               Page(*visit, "<p class=\"error\">The server has no high-score table to start a class with.</p>", name));
      return;
    }
    // No class back is answered as a name already taken, with 409.
    const std::optional<ClassStore::Class> made = gate_.Store().AddClass(name, table, NewCode, visit->teacherId);
    if (!made) {
      SendPage(res, 409,
               Page(*visit,
                    "<p class=\"error\">A class named " + HtmlEscape(name) +
                        " is there already: give the new one another name.</p>",
                    name));
      return;
    }
    // A 303 makes the browser fetch the class's page with GET, so reloading it does not send the
    // form again. The link in the body serves a client that does not follow.
    const std::string where = ClassHref(*made);
    SendPage(res, 303, DashboardPage("Class made", "<p><a href=\"" + where + "\">" + HtmlEscape(made->name) + "</a></p>",
                                     &*visit));
    res.set_header("Location", where);
  }

 private:
  // The shipped HIGH.DAT, which a new class starts with, read by the
  // game's own reader: "" when it is good, else why not.
  std::string ShippedTable(std::string& bytes) const {
    const std::filesystem::path path = content_ / "HIGH.DAT";
    std::ifstream in(path, std::ios::binary);
    // With an empty content folder the path would be plain \"HIGH.DAT\" in the working directory,
    // so that is refused even if such a file opens.
    if (content_.empty() || !in) return "cannot read " + path.string();
    std::stringstream s;
    s << in.rdbuf();
    // `bytes` is filled before the check, so it may be used only when the result is \"\". The
    // parsed table is dropped; the class gets the file's bytes as they are.
    bytes = s.str();
    HighScoreTable check;
    if (const auto error = ReadHighScoreBytes(bytes, check)) return path.string() + ": " + error->error;
    return "";
  }

  // `message` goes in as HTML, so callers escape what they put in it; `typed` is plain text and is
  // escaped here.
  std::string Page(const Visit& visit, const std::string& message, const std::string& typed) {
    const std::vector<ClassStore::Class> classes = gate_.Store().ClassesOf(visit.teacherId);
    std::string body;
    if (classes.empty()) {
      body += "<p class=\"note\">You have no classes yet. Make one below; the children join it with its code.</p>";
    } else {
      body += "<div class=\"scroll\"><table class=\"data\"><thead><tr><th>Class</th><th>Code</th>"
              "<th class=\"num\">Games</th></tr></thead><tbody>";
      for (const ClassStore::Class& c : classes) {
        body += "<tr><td><a href=\"" + HtmlEscape(ClassHref(c)) + "\">" + HtmlEscape(c.name) + "</a></td><td>" +
                HtmlEscape(c.code) + "</td><td class=\"num\">" + std::to_string(c.games) + "</td></tr>";
      }
      body += "</tbody></table></div>";
    }
    // The length limit of 40 holds only in the browser; ClassNameProblem judges the name again in
    // Make.
    body += "<h2>Make a class</h2>" + message +
            "<form method=\"post\" action=\"/teacher/classes\">" + TokenField(visit) +
            "<label for=\"name\">The class's name</label><input id=\"name\" name=\"name\" type=\"text\" "
            "maxlength=\"40\" required value=\"" +
            HtmlEscape(typed) + "\"><p><button type=\"submit\">Make the class</button></p></form>";
    return DashboardPage("Your classes", body, &visit);
  }

  TeacherGate& gate_;
  std::filesystem::path content_;
};

}  // namespace

void AddClassListRoutes(httplib::Server& server, TeacherGate& gate, const ServedFolders& folders) {
  // Each handler copies the shared pointer, which keeps the object alive after this function
  // returns.
  auto routes = std::make_shared<ClassListRoutes>(gate, folders);
  server.Get("/teacher", [routes](const httplib::Request& req, httplib::Response& res) {
    SendGuarded(res, [&] { routes->List(req, res); });
  });
  server.Get("/teacher/", [](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "/teacher");
  });
  server.Post("/teacher/classes",
              [routes](const httplib::Request& req, httplib::Response& res) {
    SendGuarded(res, [&] { routes->Make(req, res); });
  });
}

}  // namespace rs
