#pragma once
// The frame of every teachers' page: the project's own HTML and CSS (no
// scripts, nothing loaded from elsewhere), readable on a phone and
// printable. Bodies are HTML made by the pages, every text from outside
// escaped (HtmlEscape in results/ProgressHtml.h).
#include <functional>
#include <string>

#include "server/dashboard/TeacherGate.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace rs {

// Answers `html` with `status` and the headers every teachers' page has
// (no caching, no framing, no scripts: a strict Content-Security-Policy).
void SendPage(httplib::Response& res, int status, const std::string& html);

// The places of a class's pages, for the bar at the top of each.
enum class ClassPlace { kOverview, kChild, kTable, kContent, kSettings, kDownloads };

// A page that is not of one class (the login page: visit nullptr; the
// list of the teacher's classes). `css`: the page's own rules, added to
// the frame's.
std::string DashboardPage(const std::string& title, const std::string& body, const Visit* visit,
                          const std::string& css = "");
// A page of one class: its name and code, the bar of its places (the
// current one marked), the teacher's name and the logout button.
std::string ClassPage(const std::string& title, const std::string& body, const Visit& visit,
                      const ClassStore::Class& cls, ClassPlace place, const std::string& css = "");

// <input type="hidden" name="token" value="..."> for a form that changes something.
std::string TokenField(const Visit& visit);

// The address of a class's page: /teacher/class/CODE plus `rest` ("/table").
std::string ClassHref(const ClassStore::Class& cls, const std::string& rest = "");

// The form's field `name`, from an urlencoded or a multipart body ("" when
// it has none).
std::string FormField(const httplib::Request& req, const std::string& name);

// Runs `page`, which answers `res`; when the database fails meanwhile
// (StoreError), answers instead 503 (Retry-After: 5 when it cannot write
// now) or 500 with a page saying why, and logs one line on standard error.
void SendGuarded(httplib::Response& res, const std::function<void()>& page);

}  // namespace rs
