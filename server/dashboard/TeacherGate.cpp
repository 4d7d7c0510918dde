/*
 * Decides whether a request may go on and, when it may not, writes the whole error page itself. A
 * handler goes from Visitor, or Changer for a change, to ClassOf with the visit it got. An empty
 * result means res already holds a 401, 403 or 404, so the caller must return without writing
 * another answer.
 */
#include "server/dashboard/TeacherGate.h"

#include <httplib.h>

#include <ctime>

#include "classroom/ClassCode.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/LoginPages.h"
#include "server/dashboard/Passwords.h"

namespace rs {

TeacherGate::TeacherGate(ClassStore& store, bool secure) : store_(store), secure_(secure) { StartPasswords(); }

std::optional<Visit> TeacherGate::Visitor(const httplib::Request& req, httplib::Response& res) {
  const std::string id = SessionCookieValue(req);
  if (!id.empty()) {
    // The session is looked up by the hash of the cookie's id, and one that has expired is not
    // found, so it ends at the login page like a missing cookie.
    const std::optional<ClassStore::Session> session = store_.FindSession(TokenHash(id), std::time(nullptr));
    if (session) return Visit{session->teacher, session->teacherName, session->formToken};
  }
  // Back to the page asked for after the login; a form sent without a
  // session goes to the list of classes.
  const std::string next = req.method == "GET" ? SafeNext(req.target) : "";
  SendPage(res, 401, LoginPage(next, "<p class=\"note\">Log in to see the teachers' pages.</p>"));
  return std::nullopt;
}

std::optional<Visit> TeacherGate::Changer(const httplib::Request& req, httplib::Response& res) {
  std::optional<Visit> visit = Visitor(req, res);
  if (!visit) return std::nullopt;
  // Needs the visit first, since the token to compare with is the session's own.
  if (!SameToken(FormField(req, "token"), visit->formToken)) {
    SendPage(res, 403,
             DashboardPage("Not sent from this page",
                           "<p class=\"error\">This form was not sent from a page of your session. Go back, "
                           "load the page again and send it once more.</p>",
                           &*visit));
    return std::nullopt;
  }
  return visit;
}

std::optional<ClassStore::Class> TeacherGate::ClassOf(const Visit& visit, const std::string& code,
                                                      httplib::Response& res) {
  const std::optional<std::string> read = ReadClassCode(code);
  std::optional<ClassStore::Class> cls;
  if (read) cls = store_.FindClass(*read);
  if (!cls) {
    SendPage(res, 404,
             DashboardPage("No such class", "<p class=\"error\">No class has this code.</p>"
                                             "<p><a href=\"/teacher\">Your classes</a></p>",
                           &visit));
    return std::nullopt;
  }
  // FindClass gives 0 for a class without a teacher, so such a class is refused here to a teacher
  // whose id is not 0.
  if (cls->teacher != visit.teacherId) {
    SendPage(res, 403,
             DashboardPage("Not your class", "<p class=\"error\">This class is another teacher's.</p>"
                                             "<p><a href=\"/teacher\">Your classes</a></p>",
                           &visit));
    return std::nullopt;
  }
  return cls;
}

}  // namespace rs
