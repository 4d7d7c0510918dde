/*
 * Serves the login form, checks name and password, and opens or ends the session that the cookie
 * carries. A login passes the lock check, then the password check, and only then gets a random id:
 * the store receives its hash, the browser the id itself. SafeNext filters the return address when
 * the form is shown and again when it is posted, since a hidden field comes back from the browser
 * as anything. The handlers share one LoginRoutes through a shared_ptr, but it only refers to the
 * gate, which must outlive them.
 */
#include "server/dashboard/LoginPages.h"

#include <httplib.h>

#include <ctime>
#include <memory>

#include "results/ProgressHtml.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/Passwords.h"
#include "server/dashboard/TeacherGate.h"

namespace rs {

namespace {

// The most bytes of a typed name looked up or counted.
constexpr std::size_t kLongestName = 200;

const char kWrong[] = "Wrong name or password.";
const char kTooMany[] = "Too many tries: wait a minute.";

// Login and logout both build the cookie here because a browser replaces a cookie only when name
// and path agree. Logout passes an empty value and a Max-Age of 0, which makes the browser drop
// it.
std::string Cookie(const std::string& value, long long maxAge, bool secure) {
  return std::string(kSessionCookie) + "=" + value + "; Path=/teacher; Max-Age=" + std::to_string(maxAge) +
         "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

// 303 makes the browser fetch `where` with GET, so reloading the next page does not post the form
// again. The link in the body serves a client that does not follow the redirect.
void SeeOther(httplib::Response& res, const std::string& where) {
  SendPage(res, 303, DashboardPage("Go on", "<p><a href=\"" + HtmlEscape(where) + "\">Go on</a></p>", nullptr));
  res.set_header("Location", where);
}

class LoginRoutes {
 public:
  explicit LoginRoutes(TeacherGate& gate) : gate_(gate) {}

  void Form(const httplib::Request& req, httplib::Response& res) {
    SendPage(res, 200, LoginPage(SafeNext(req.get_param_value("next")), ""));
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    ClassStore& store = gate_.Store();
    const std::string next = SafeNext(req.get_param_value("next"));
    std::string name = req.get_param_value("name");
    // Cut before any use, so that the lock, the count of failures and the lookup all work on the
    // same name.
    if (name.size() > kLongestName) name.resize(kLongestName);
    const std::string password = req.get_param_value("password");
    const long long now = std::time(nullptr);
    // The lock comes before the password check: a locked name costs no hashing, and even the right
    // password waits. With `until` 40 seconds after `now`, Retry-After is 40.
    if (const long long until = store.LoginLockedUntil(name); until > now) {
      SendPage(res, 429, LoginPage(next, "<p class=\"error\">" + std::string(kTooMany) + "</p>", name));
      res.set_header("Retry-After", std::to_string(until - now));
      return;
    }
    // An empty name is not looked up; it takes the path of an unknown one and is counted as a
    // failure too.
    const std::optional<ClassStore::Teacher> teacher = name.empty() ? std::nullopt : store.FindTeacher(name);
    // An unknown name is checked against a stand-in hash: the same time.
    if (!PasswordMatches(teacher ? teacher->hash : "", password)) {
      store.LoginFailed(name, now);
      SendPage(res, 401, LoginPage(next, "<p class=\"error\">" + std::string(kWrong) + "</p>", name));
      return;
    }
    store.LoginSucceeded(name);
    const std::string id = RandomToken();
    // `teacher` is set here, since PasswordMatches is false for the empty hash an unknown name
    // passes. The second RandomToken is a draw of its own, so knowing it tells nothing of the
    // session id.
    store.AddSession(TokenHash(id), teacher->id, RandomToken(), now + kSessionSeconds, now);
    SeeOther(res, next.empty() ? "/teacher" : next);
    res.set_header("Set-Cookie", Cookie(id, kSessionSeconds, gate_.Secure()));
  }

  void Logout(const httplib::Request& req, httplib::Response& res) {
    const std::optional<Visit> visit = gate_.Changer(req, res);
    if (!visit) return;
    // The store knows sessions by the hash of their id, so the cookie's value is hashed again to
    // find the one to end.
    gate_.Store().EndSession(TokenHash(SessionCookieValue(req)));
    SeeOther(res, "/teacher/login");
    res.set_header("Set-Cookie", Cookie("", 0, gate_.Secure()));
  }

 private:
  TeacherGate& gate_;
};

// The form RandomToken gives: exactly 64 digits in lower case, so capitals are refused.
bool IsToken(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Goes through every Cookie header, cuts it at each ';' and drops the spaces before a pair. In
// "a=1; rs_session=..." the first pair fails the prefix and the second matches once its space is
// gone. A pair of the right name whose value is no token is passed over, and the search goes on.
std::string SessionCookieValue(const httplib::Request& req) {
  const std::string prefix = std::string(kSessionCookie) + "=";
  const std::size_t headers = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < headers; ++i) {
    const std::string cookies = req.get_header_value("Cookie", i);
    std::size_t at = 0;
    while (at <= cookies.size()) {
      std::size_t end = cookies.find(';', at);
      if (end == std::string::npos) end = cookies.size();
      std::string pair = cookies.substr(at, end - at);
      const std::size_t first = pair.find_first_not_of(' ');
      pair = first == std::string::npos ? "" : pair.substr(first);
      if (pair.rfind(prefix, 0) == 0) {
        const std::string value = pair.substr(prefix.size());
        if (IsToken(value)) return value;
      }
      // At the last pair `end` is the size, so `at` becomes one more than it and the loop ends.
      at = end + 1;
    }
  }
  return "";
}

std::string SafeNext(const std::string& next) {
  if (next.rfind("/teacher", 0) != 0) return "";
  // "/teacher" has 8 characters, so next[8] is the first one after it: "/teacher/class/X" and
  // "/teacher?x" pass, "/teachers" does not.
  if (next.size() > 8 && next[8] != '/' && next[8] != '?') return "";
  if (next.size() > 2000) return "";
  if (next.find("//") != std::string::npos || next.find('\\') != std::string::npos) return "";
  // Refuses spaces, control characters and bytes from 0x80 on, whether char is signed (they are
  // negative) or not. This also keeps line breaks out of the Location header.
  for (char c : next)
    if (c <= 0x20 || c >= 0x7F) return "";
  // Going on to the login would show the form again after a good login, and the logout answers
  // only POST here.
  if (next.rfind("/teacher/login", 0) == 0 || next.rfind("/teacher/logout", 0) == 0) return "";
  return next;
}

// `message` goes in as it stands, so a caller must escape any outside text in it; `next` and
// `name` are escaped here. Without a `next` the hidden field is left out, and Login then goes to
// /teacher.
std::string LoginPage(const std::string& next, const std::string& message, const std::string& name) {
  std::string body = message;
  body += "<form method=\"post\" action=\"/teacher/login\">";
  if (!next.empty()) body += "<input type=\"hidden\" name=\"next\" value=\"" + HtmlEscape(next) + "\">";
  body += "<label for=\"name\">Name</label><input id=\"name\" name=\"name\" type=\"text\" autocomplete=\"username\" "
          "required value=\"" +
          HtmlEscape(name) +
          "\"><label for=\"password\">Password</label><input id=\"password\" name=\"password\" "
          "type=\"password\" autocomplete=\"current-password\" required>"
          "<p><button type=\"submit\">Log in</button></p></form>"
          "<p class=\"note\">The server's administrator adds teachers and their passwords "
          "(readsprint-server --add-teacher NAME).</p>";
  return DashboardPage("Teachers' login", body, nullptr);
}

void AddLoginRoutes(httplib::Server& server, TeacherGate& gate) {
  auto routes = std::make_shared<LoginRoutes>(gate);
  server.Get("/teacher/login", [routes](const httplib::Request& req, httplib::Response& res) {
    SendGuarded(res, [&] { routes->Form(req, res); });
  });
  server.Post("/teacher/login",
              [routes](const httplib::Request& req, httplib::Response& res) {
    SendGuarded(res, [&] { routes->Login(req, res); });
  });
  server.Post("/teacher/logout",
              [routes](const httplib::Request& req, httplib::Response& res) {
    SendGuarded(res, [&] { routes->Logout(req, res); });
  });
}

}  // namespace rs
