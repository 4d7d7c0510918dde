#pragma once
// The login form and what it leads to: a session (cookie rs_session) for
// a right name and password, a brake on names tried too often, and the
// logout that ends a session.
#include <string>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace rs {

class TeacherGate;

// A session lives 12 hours from its login.
inline constexpr long long kSessionSeconds = 12 * 60 * 60;

// The cookie's name.
inline constexpr char kSessionCookie[] = "rs_session";

// The session id of the request's cookie rs_session (64 hexadecimal
// digits), or "".
std::string SessionCookieValue(const httplib::Request& req);

// `next` when it is a teachers' page of this server to go to after the
// login (it starts with /teacher and holds no "//", "\" or anything but
// printable ASCII), else "".
std::string SafeNext(const std::string& next);

// The login page: the form, with `message` (HTML) above it and the name
// typed before filled in.
std::string LoginPage(const std::string& next, const std::string& message, const std::string& name = "");

// GET and POST /teacher/login, POST /teacher/logout.
void AddLoginRoutes(httplib::Server& server, TeacherGate& gate);

}  // namespace rs
