#pragma once
// Who may see and change a class on the teachers' pages: a teacher logged
// in (a session kept in the database, named by an HttpOnly cookie), only
// their own classes, and a change only with the session's form token.
#include <optional>
#include <string>

#include "server/store/ClassStore.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace rs {

// A request of a logged-in teacher.
struct Visit {
  long long teacherId = 0;
  std::string teacherName;  // UTF-8, as the teacher was added
  std::string formToken;    // the session's token: every form that changes something carries it as "token"
};

class TeacherGate {
 public:
  // `secure`: the server answers over TLS (the cookie is then Secure too).
  TeacherGate(ClassStore& store, bool secure);

  // The visit of the request's session. Without a live session: answers
  // 401 with the login page (which leads back to the page asked for) and
  // returns nullopt.
  std::optional<Visit> Visitor(const httplib::Request& req, httplib::Response& res);
  // As Visitor, for a request that changes something (POST): the form's
  // field "token" (urlencoded or multipart) must also be the session's,
  // else it answers 403 and returns nullopt.
  std::optional<Visit> Changer(const httplib::Request& req, httplib::Response& res);
  // The class of code `code` when it is the visit's teacher's; else answers
  // 404 (no such class) or 403 (another teacher's) and returns nullopt.
  std::optional<ClassStore::Class> ClassOf(const Visit& visit, const std::string& code, httplib::Response& res);

  ClassStore& Store() { return store_; }
  bool Secure() const { return secure_; }

 private:
  ClassStore& store_;
  bool secure_;
};

}  // namespace rs
