/*
 * Serves a class's pages for its high scores, content and settings, and for removing a child's
 * data. AddContentRoutes binds each address to a method of one shared Pages object through
 * Guarded, which turns exceptions into error pages. A method first calls Enter for the visit and
 * the class and stops if that fails, then works on the class's data through the gate's store and
 * answers with a page or a redirect. Changes are checked before anything is stored.
 */
#include "server/dashboard/ContentRoutes.h"

#include <httplib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/Utf8.h"
#include "highscores/HighScoreFile.h"
#include "results/ProgressHtml.h"
#include "classroom/ClassFiles.h"
#include "server/dashboard/ClassSettings.h"
#include "server/dashboard/ContentUpload.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/RemoveChild.h"
#include "server/dashboard/TablePage.h"
#include "server/dashboard/TeacherGate.h"

namespace rs {

namespace {

// The group holds the class's code, which Enter reads as req.matches[1]; a further group placed
// before it would shift that number.
const char kClassPath[] = "/teacher/class/([^/]+)";

// A form's field, urlencoded or multipart; "" when it is not there.
std::string Field(const httplib::Request& req, const std::string& name) {
  // Query and urlencoded fields come first, and a multipart part is looked at only when there is
  // no such parameter.
  if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
  if (req.has_file(name.c_str())) return req.get_file_value(name.c_str()).content;
  return "";
}

// A grade as a form or an address gives it: 1 to 6, else 0.
int GradeField(const std::string& text) {
  // Takes a single digit only, so "03" and "10" give 0, as do an empty field and "7".
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kGrades) return 0;
  return text[0] - '0';
}

// A 303 makes the browser fetch the new address with GET, so reloading the page it lands on does
// not send the form again.
void SeeOther(httplib::Response& res, const std::string& to) {
  res.status = 303;
  res.set_header("Location", to);
  SendPage(res, 303, "<!doctype html><title>See other</title><p><a href=\"" + HtmlEscape(to) + "\">Go on</a></p>");
  res.set_header("Location", to);
}

// A child's name as a form gives it: 1 to 40 characters of UTF-8 text.
bool ChildNameReadable(const std::string& name) {
  if (name.empty() || name.size() > 160) return false;
  std::string_view rest = name;
  while (!rest.empty()) {
    // Goes through the name one character at a time. A length of 0 refuses the name, and without
    // that test the loop would never end; control characters and DEL are refused too.
    const Utf8Char c = DecodeUtf8(rest);
    if (c.length == 0 || c.value < 0x20 || c.value == 0x7F) return false;
    rest.remove_prefix(c.length);
  }
  return true;
}

// Holds no state of a single request: what belongs to one is in its Scope, so one object can serve
// all routes. The gate is held by reference and must outlive the routes.
class Pages {
 public:
  Pages(TeacherGate& gate, ServedFolders folders) : gate_(gate), folders_(std::move(folders)) {}

  // The visit and the class of a request, or nullopt with the answer set.
  struct Scope {
    Visit visit;
    ClassStore::Class cls;
    std::string base;
  };
  std::optional<Scope> Enter(const httplib::Request& req, httplib::Response& res, bool changes) {
    // Requests that change something go through Changer, the others through Visitor. When either
    // lookup gives nothing, a handler must return at once and leave `res` as it is.
    const std::optional<Visit> visit = changes ? gate_.Changer(req, res) : gate_.Visitor(req, res);
    if (!visit) return std::nullopt;
    const std::optional<ClassStore::Class> cls = gate_.ClassOf(*visit, req.matches[1], res);
    if (!cls) return std::nullopt;
    return Scope{*visit, *cls, ClassHref(*cls)};
  }

  void Say(httplib::Response& res, const Scope& s, int status, ClassPlace place, const std::string& title,
           const std::string& body, const std::string& css = "") {
    SendPage(res, status, ClassPage(title, body, s.visit, s.cls, place, css));
  }

  // ---- the table
  std::optional<HighScoreTable> Shipped() { return ReadShippedTable(folders_.content.string()); }

  // Shows the table as stored now, both for a plain visit and after a refused change, where status
  // and note tell what happened.
  void TableShow(const Scope& s, httplib::Response& res, int status, const std::string& note) {
    const std::optional<ClassStore::File> file = gate_.Store().ReadFile(s.cls.id, "HIGH.DAT");
    HighScoreTable table = HighScoreTable();
    // ReadHighScoreBytes returns true when it fails, here and in the other calls below.
    if (!file || ReadHighScoreBytes(file->bytes, table))
      return Say(res, s, 500, ClassPlace::kTable, "High scores", "<p>The class's table cannot be read.</p>");
    Say(res, s, status, ClassPlace::kTable, "High scores",
        TablePageBody(table, file->version, TokenField(s.visit), s.base, note), TableScreenCss());
  }

  void Table(const httplib::Request& req, httplib::Response& res) {
    const auto s = Enter(req, res, false);
    if (s) TableShow(*s, res, 200, "");
  }

  void TableChangeRoute(const httplib::Request& req, httplib::Response& res, TableChange::Kind kind) {
    const auto s = Enter(req, res, true);
    if (!s) return;
    TableChange change;
    change.kind = kind;
    change.grade = GradeField(Field(req, "grade"));
    const std::string place = Field(req, "place");
    // Only a single digit from 1 to 5 is a place; everything else becomes 0.
    change.place = place.size() == 1 && place[0] >= '1' && place[0] <= '5' ? place[0] - '0' : 0;
    change.name = Field(req, "name");
    change.score = Field(req, "score");
    // Read before the store is touched, so a missing shipped table ends the request with nothing
    // changed.
    const std::optional<HighScoreTable> shipped = Shipped();
    if (!shipped) return TableShow(*s, res, 500, "The shipped table cannot be read: nothing was changed.");
    std::string refusal;
    // The change is applied to the bytes that the store hands over, not to the table the teacher
    // had on the page. The callback returns the new bytes, or nullopt to give up, and leaves the
    // reason in `refusal`.
    gate_.Store().ChangeTable(s->cls.id, [&](const std::string& bytes) -> std::optional<std::string> {
      HighScoreTable table = HighScoreTable();
      if (ReadHighScoreBytes(bytes, table)) {
        refusal = "The class's table cannot be read: nothing was changed.";
        return std::nullopt;
      }
      // An empty text means that the change was applied.
      refusal = change.Apply(table, *shipped);
      if (!refusal.empty()) return std::nullopt;
      return HighScoreBytes(table);
    });
    if (!refusal.empty()) return TableShow(*s, res, 409, HtmlEscape(refusal));
    // The part after '#' takes the browser back to the grade that was changed.
    SeeOther(res, s->base + "/table#grade" + std::to_string(change.grade));
  }
  void TableRemove(const httplib::Request& req, httplib::Response& res) {
    TableChangeRoute(req, res, TableChange::Kind::kRemove);
  }
  void TableReset(const httplib::Request& req, httplib::Response& res) {
    TableChangeRoute(req, res, TableChange::Kind::kReset);
  }

  // ---- content
  NamedFiles OwnContent(long long classId) {
    NamedFiles own;
    // Keeps only content files, so that nothing else kept for the class, such as its settings,
    // goes into the phrase bank check.
    for (auto& [name, file] : gate_.Store().OwnFiles(classId))
      if (IsContentFileName(name)) own.emplace_back(name, file.bytes);
    return own;
  }
  void ContentShow(const Scope& s, httplib::Response& res, int status, const std::string& note) {
    // The note goes in as HTML, so callers escape file names and refusals before they build it.
    Say(res, s, status, ClassPlace::kContent, "Content",
        ContentPageBody(gate_.Store().OwnFiles(s.cls.id), TokenField(s.visit), s.base, note),
        ".error{color:#a00}.warning{color:#850}.note{border:1px solid #999;padding:0.3em 0.8em;margin:0.5em 0}");
  }
  void Content(const httplib::Request& req, httplib::Response& res) {
    const auto s = Enter(req, res, false);
    if (s) ContentShow(*s, res, 200, "");
  }
  void Upload(const httplib::Request& req, httplib::Response& res) {
    const auto s = Enter(req, res, true);
    if (!s) return;
    std::vector<UploadedFile> uploads;
    // One form field can carry several files, and each arrives as an entry of its own under the
    // same name.
    const auto range = req.files.equal_range("files");
    for (auto it = range.first; it != range.second; ++it) uploads.push_back({it->second.filename, it->second.content});
    const Unpacked unpacked = UnpackUpload(uploads);
    if (!unpacked.refusal.empty())
      return ContentShow(*s, res, unpacked.tooLarge ? 413 : 400,
                         "<p class=\"error\">Not taken: " + HtmlEscape(unpacked.refusal) + " Nothing was changed.</p>");
    // The check gets the shipped folder, the class's own files and the new ones, since an upload
    // may replace just a part of the bank. It must come before StoreFiles, so that a bank with
    // errors never reaches the class.
    const CheckReport report = CheckBank(folders_.content.string(), OwnContent(s->cls.id), unpacked.files);
    const std::string findings = CheckReportHtml(report, unpacked.files);
    if (report.Errors() > 0)
      return ContentShow(*s, res, 422,
                         "<p class=\"error\">Not taken: the check found errors in the phrase bank. The class plays "
                         "on as before; correct the files and upload them again.</p>\n" +
                             findings);
    // Reached with warnings too, as only errors stop an upload. The findings are then shown below
    // the note.
    gate_.Store().StoreFiles(s->cls.id, unpacked.files);
    std::string names;
    for (const auto& f : unpacked.files) names += (names.empty() ? "" : ", ") + f.first;
    ContentShow(*s, res, 200,
                "<p>Taken: " + HtmlEscape(names) + " now " + (unpacked.files.size() == 1 ? "is" : "are") +
                    " this class's own. The devices use " + (unpacked.files.size() == 1 ? "it" : "them") +
                    " from the next game.</p>\n" + findings);
  }
  void BackToShipped(const httplib::Request& req, httplib::Response& res) {
    const auto s = Enter(req, res, true);
    if (!s) return;
    // The result is the number of files removed, so pressing the button a second time gets the
    // other answer.
    const long long removed = gate_.Store().RemoveFiles(s->cls.id, ContentFileNames());
    ContentShow(*s, res, 200,
                removed > 0 ? "<p>Back to the shipped content: the class's own files are removed.</p>"
                            : "<p>The class plays the shipped content already.</p>");
  }

  // ---- settings
  void Settings(const httplib::Request& req, httplib::Response& res) {
    // Serves both the form and its saving. The flag goes to Enter as well, so that a POST passes
    // the gate's check for changes.
    const bool saving = req.method == "POST";
    const auto s = Enter(req, res, saving);
    if (!s) return;
    bool on = false;
    if (saving) {
      // A cleared checkbox is missing from the form, Field gives "", and the setting is stored as
      // off.
      on = Field(req, "reading_check") == "on";
      gate_.Store().StoreFiles(s->cls.id, {{kClassSettingsFile, SettingsBytes(on)}});
    } else {
      const std::optional<ClassStore::File> file = gate_.Store().ReadFile(s->cls.id, kClassSettingsFile);
      on = ReadingCheckOn(file ? std::optional<std::string>(file->bytes) : std::nullopt);
    }
    Say(res, *s, 200, ClassPlace::kSettings, "Settings", SettingsPageBody(on, TokenField(s->visit), s->base, saving));
  }

  // ---- removing a child's data
  void Remove(const httplib::Request& req, httplib::Response& res) {
    // Works in two steps: a GET, or a POST without confirm=yes, only counts and asks; a POST with
    // it removes. Both steps pick the data by the same name and grade.
    const bool removing = req.method == "POST";
    const auto s = Enter(req, res, removing);
    if (!s) return;
    const std::string name = removing ? Field(req, "name") : req.get_param_value("name");
    const int grade = GradeField(removing ? Field(req, "grade") : req.get_param_value("grade"));
    if (!ChildNameReadable(name) || grade == 0)
      return Say(res, *s, 400, ClassPlace::kChild, "Remove a child's data",
                 "<p>Which child? The page needs a name and a grade from 1 to 6.</p>");
    const std::optional<HighScoreTable> shipped = Shipped();
    if (!shipped)
      return Say(res, *s, 500, ClassPlace::kChild, "Remove a child's data",
                 "<p>The shipped table cannot be read: nothing was removed.</p>");
    // A table that is missing or cannot be read counts as 0 entries here and does not stop the
    // question from being shown.
    if (!removing || Field(req, "confirm") != "yes") {
      const long long games = CountGamesOf(gate_.Store().GameLines(s->cls.id), name, grade);
      int entries = 0;
      if (const std::optional<ClassStore::File> file = gate_.Store().ReadFile(s->cls.id, "HIGH.DAT")) {
        HighScoreTable table = HighScoreTable();
        if (!ReadHighScoreBytes(file->bytes, table)) entries = CountNamedEntries(table, grade, name);
      }
      const long long missed = static_cast<long long>(
          gate_.Store().ChildMissed(s->cls.id, name, grade, static_cast<std::size_t>(-1)).size());
      return Say(res, *s, 200, ClassPlace::kChild, "Remove a child's data",
                 RemoveConfirmBody(name, grade, games, entries, TokenField(s->visit), s->base, missed));
    }
    int entries = 0;
    // One call covers the log lines, the table and the missed records, each with its own callback.
    const ClassStore::Removed removed = gate_.Store().RemoveGames(
        s->cls.id, [&](const std::string& line) { return IsGameOf(line, name, grade); },
        [&](const std::string& bytes) -> std::optional<std::string> {
          HighScoreTable table = HighScoreTable();
          // Set to 0 again on each call, so an early return on an unreadable table cannot leave an
          // older count for the page.
          entries = 0;
          if (ReadHighScoreBytes(bytes, table)) return std::nullopt;
          entries = RemoveNamedEntries(table, *shipped, grade, name);
          // With no entry of the child there is nothing to write, and the table stays as it is.
          if (entries == 0) return std::nullopt;
          return HighScoreBytes(table);
        },
        [&](const MissedRecord& r) { return r.name == name && r.grade == grade; });
    Say(res, *s, 200, ClassPlace::kChild, "Removed",
        RemovedBody(name, grade, removed.lines, entries, s->base, removed.missedGames));
  }

  TeacherGate& Gate() { return gate_; }

 private:
  TeacherGate& gate_;
  ServedFolders folders_;
};

// Runs a page; a database that cannot store now answers 503.
template <typename F>
httplib::Server::Handler Guarded(std::shared_ptr<Pages> pages, F f) {
  // The copy of the shared_ptr in each handler keeps Pages alive for as long as the server holds a
  // route to it.
  return [pages, f](const httplib::Request& req, httplib::Response& res) {
    try {
      (pages.get()->*f)(req, res);
    } catch (const StoreError& e) {
      // The path comes from the request and may be long, so the log takes only its first 120
      // characters.
      std::fprintf(stderr, "readsprint-server: %s %s: %s\n", req.method.c_str(), req.path.substr(0, 120).c_str(),
                   e.what());
      std::fflush(stderr);
      // A redirect address set before the failure must not go out with an error page.
      res.headers.erase("Location");
      // A store that cannot write now is treated as passing: 503, with a hint to try again after 5
      // seconds. Other store errors answer 500 without it.
      if (e.CannotWrite()) res.set_header("Retry-After", "5");
      SendPage(res, e.CannotWrite() ? 503 : 500,
               DashboardPage("Not stored", std::string("<p>") +
                                               (e.CannotWrite() ? "The class's data cannot be stored now; nothing "
                                                                  "was changed. Try again in a moment."
                                                                : "The server's database fails; nothing was changed.") +
                                               "</p>",
                             nullptr));
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "readsprint-server: %s\n", e.what());
      std::fflush(stderr);
      SendPage(res, 500, DashboardPage("Failed", "<p>" + HtmlEscape(e.what()) + "</p>", nullptr));
    }
  };
}

}  // namespace

// The gate must live as long as the server's routes, while `folders` is copied into Pages. httplib
// matches a pattern against the whole path, so "/content" does not also catch "/content/shipped".
// The settings and removal pages bind the same method to GET and POST and tell them apart by
// req.method.
void AddContentRoutes(httplib::Server& server, TeacherGate& gate, const ServedFolders& folders) {
  auto pages = std::make_shared<Pages>(gate, folders);
  const std::string c = kClassPath;
  server.Get(c + "/table", Guarded(pages, &Pages::Table));
  server.Post(c + "/table/remove", Guarded(pages, &Pages::TableRemove));
  server.Post(c + "/table/reset", Guarded(pages, &Pages::TableReset));
  server.Get(c + "/content", Guarded(pages, &Pages::Content));
  server.Post(c + "/content", Guarded(pages, &Pages::Upload));
  server.Post(c + "/content/shipped", Guarded(pages, &Pages::BackToShipped));
  server.Get(c + "/settings", Guarded(pages, &Pages::Settings));
  server.Post(c + "/settings", Guarded(pages, &Pages::Settings));
  server.Get(c + "/remove", Guarded(pages, &Pages::Remove));
  server.Post(c + "/remove", Guarded(pages, &Pages::Remove));
}

}  // namespace rs
