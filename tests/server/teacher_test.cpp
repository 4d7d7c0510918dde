// The teachers' logins on the class server: the real server on 127.0.0.1
// (over SQLite and over PostgreSQL) with teachers added through its
// command line, their sessions, the gate in front of their pages, the
// brake on wrong passwords, and what the database keeps of them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ServerHarness.h"
#include "TestStores.h"
#include "server/dashboard/LoginPages.h"
#include "server/dashboard/Passwords.h"
#include "server/dashboard/TeacherGate.h"
#include "server/store/ClassStore.h"

namespace {

using namespace rs::servertest;

// The tests lean on its exact text: "correct horse 8" is wrong by the last character only, and the
// terminal test searches the screen for "correct horse" to find an echo of either one.
const std::string kPassword = "correct horse 7";

// Runs readsprint-server with `args`, its standard input the file `input`.
Ran RunWithInput(const std::vector<std::string>& args, const std::string& input, const fs::path& scratch) {
  // The same file is overwritten by each call with this scratch directory, so calls must follow
  // one another, not overlap.
  const fs::path file = scratch / "stdin.txt";
  {
    // The inner block closes the stream, so the input is on disk before the shell opens the file.
    std::ofstream out(file, std::ios::binary);
    out << input;
  }
  // With sh -c the first argument after the script is $0, here the input file, and the rest are
  // "$@", the server and its options. The quotes keep a name such as "Ms Berg" or one with markup
  // in a single argument, and exec makes the exit status the server's own.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" < \"$0\"", file.string(), RS_SERVER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// The cookie's value in a Set-Cookie header ("" when none).
std::string SessionOf(const httplib::Result& r) {
  // A request that got no answer has no response to read, so it counts as having no session.
  if (!r) return "";
  std::smatch m;
  const std::string header = r->get_header_value("Set-Cookie");
  // The cookie has to stand first in the header and end with a semicolon. The star lets an empty
  // value match too, which gives "" just as no cookie does.
  if (std::regex_search(header, m, std::regex("^rs_session=([0-9a-f]*);"))) return m[1];
  return "";
}

// Reads the form token out of a page's HTML. The name attribute must stand right before the value;
// the first match on the page counts, and "" means there is none.
std::string TokenOf(const std::string& page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex(R"re(name="token" value="([0-9a-f]+)")re")) ? std::string(m[1]) : "";
}

// Runs one server process over one database in a scratch directory. Tests talk to it over HTTP,
// while AddTeacher, NewClass and Classes run the same program as a separate process on the same
// database, so what they change or print has to pass through the database.
class TeachersServer : public ::testing::Test {
 protected:
  // data_ is handed to store_ here and must already be built, which holds because it is declared
  // before store_.
  explicit TeachersServer(const std::string& kind) : store_(kind, data_) {}
  // A fatal failure here, or in Start called from here, keeps the test body from running, so no
  // test starts without a database and a listening server.
  void SetUp() override {
    ASSERT_FALSE(store_.location().empty());
    Start();
  }

  // Also called in mid-test, to restart the server over the same database or to start it with
  // further options. What a test finds afterwards was therefore kept in the database, not in the
  // old process.
  void Start(const std::vector<std::string>& more = {}) {
    // Destroys the old process object before the new one is built. Assigning the new one directly
    // would start the second server while the first still existed.
    server_.reset();
    server_ = std::make_unique<ServerProcess>(store_.Args(), scratch_.path() / "site", scratch_.path() / "err.txt",
                                              "", more);
    ASSERT_GT(server_->port(), 0) << server_->first_line() << ReadAll(scratch_.path() / "err.txt");
  }

  // Gives a new client for each request. It keeps no cookies, so a request carries just the
  // session a test names, and it reads the port anew, so it still reaches the server after a
  // restart.
  httplib::Client Http() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(10, 0);
    return c;
  }

  // The password goes in as one line on standard input, not as an argument. The server may be
  // running meanwhile.
  Ran AddTeacher(const std::string& name, const std::string& password = kPassword) {
    return RunWithInput(Args({"--add-teacher", name}), password + "\n", scratch_.path());
  }

  // Makes a class, of `teacher` unless "", and gives its code.
  std::string NewClass(const std::string& name, const std::string& teacher) {
    std::vector<std::string> args = {"--new-class", name};
    if (!teacher.empty()) args.insert(args.end(), {"--teacher", teacher});
    const Ran made = store_.Run(args);
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. After
    // a failure the search below most likely finds no code and gives "".
    EXPECT_EQ(made.status, 0) << made.err;
    std::smatch m;
    return std::regex_search(made.out, m, std::regex("Class code: ([0-9A-Z]{8})")) ? std::string(m[1]) : "";
  }

  // Without `next` the field is left out of the form instead of being sent empty. The client
  // doesn't follow redirects by default, so a login that works is seen as its 303.
  httplib::Result Login(const std::string& name, const std::string& password, const std::string& next = "") {
    httplib::Params form = {{"name", name}, {"password", password}};
    if (!next.empty()) form.emplace("next", next);
    return Http().Post("/teacher/login", form);
  }

  // A logged-in teacher's session id.
  std::string Session(const std::string& name, const std::string& password = kPassword) {
    // Each call is a login of its own, so two calls for one teacher give two separate sessions.
    const httplib::Result r = Login(name, password);
    EXPECT_TRUE(r && r->status == 303) << (r ? r->status : -1);
    return SessionOf(r);
  }

  // The value goes into the cookie as it is, unchecked, so that tests can also send expired,
  // shortened or made-up ids.
  httplib::Result Get(const std::string& path, const std::string& session) {
    return Http().Get(path.c_str(), {{"Cookie", "rs_session=" + session}});
  }
  httplib::Result Post(const std::string& path, const std::string& session, const httplib::Params& form) {
    return Http().Post(path.c_str(), {{"Cookie", "rs_session=" + session}}, form);
  }

  std::string Classes() { return store_.Run({"--classes"}).out; }

  // The options that name the database, and `more`.
  std::vector<std::string> Args(const std::vector<std::string>& more) const {
    std::vector<std::string> args = store_.Args();
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // The order of these members matters: data_ is a path inside scratch_, and store_ is built from
  // data_. They are destroyed in reverse, so the server goes first, then the store, and the
  // scratch directory last.
  Scratch scratch_;
  fs::path data_ = scratch_.path() / "data";
  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
};

using TeacherPages = OnEachStore<TeachersServer>;
// What is no matter of the database.
using TeacherPagesOnSqlite = OnSqlite<TeachersServer>;

TEST_P(TeacherPages, ARightPasswordOpensTheTeachersClassesAndAWrongOneDoesNot) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  ASSERT_EQ(AddTeacher("Mr Dahl", "another password").status, 0);
  const std::string mine = NewClass("4B", "Ms Berg");
  const std::string theirs = NewClass("5C", "Mr Dahl");
  NewClass("6A", "");

  struct Case {
    const char* name;
    std::string password;
  };
  // Names are matched by case, so "ms berg" is unknown, and one teacher's password doesn't open
  // another's account. Ms Berg gets only two wrong tries here, well under the ten that would brake
  // her right login below.
  const Case wrong[] = {{"Ms Berg", "correct horse 8"}, {"Ms Berg", ""}, {"Nobody", kPassword},
                        {"ms berg", kPassword},         {"", kPassword}, {"Mr Dahl", kPassword}};
  for (const Case& c : wrong) {
    const httplib::Result r = Login(c.name, c.password);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, 401) << c.name << " / " << c.password;
    // An unknown name and a wrong password get the same words, so the answer doesn't tell which
    // names exist.
    EXPECT_NE(r->body.find("Wrong name or password."), std::string::npos) << c.name;
    EXPECT_FALSE(r->has_header("Set-Cookie")) << c.name;
  }

  const httplib::Result r = Login("Ms Berg", kPassword);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/teacher");
  const std::string session = SessionOf(r);
  // Also stops the test if no cookie came, since SessionOf then gives "".
  ASSERT_EQ(session.size(), 64u);
  const httplib::Result list = Get("/teacher", session);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(list->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(list->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(list->get_header_value("X-Frame-Options"), "DENY");
  // rfind with position 0 asks whether the text starts with this; what follows in the policy is
  // left open.
  EXPECT_EQ(list->get_header_value("Content-Security-Policy").rfind("default-src 'none';", 0), 0u);
  EXPECT_NE(list->body.find("/teacher/class/" + mine), std::string::npos);
  EXPECT_NE(list->body.find("Ms Berg"), std::string::npos);
  EXPECT_EQ(list->body.find(theirs), std::string::npos) << "another teacher's class";
  EXPECT_EQ(list->body.find("6A"), std::string::npos) << "a class of no teacher";
  EXPECT_EQ(list->body.find("<script"), std::string::npos);
}

TEST_P(TeacherPages, WithoutALiveSessionEveryPageIsTheLoginPage) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  const std::string live = Session("Ms Berg");
  const std::string expired = Session("Ms Berg");
  // Moves the end of one session a second into the past instead of waiting for it. The row is
  // found by the hash of the cookie's value, because that is what id_hash holds.
  store_.Sql("UPDATE sessions SET expires = " + std::to_string(std::time(nullptr) - 1) + " WHERE id_hash = '" +
                      rs::TokenHash(expired) + "'");
  // Apart from the empty and the expired one, these are near misses: right length and digits but
  // unknown, one digit short, one digit long, and the live id behind a path prefix.
  const std::string cookies[] = {"",
                                 expired,
                                 std::string(64, '0'),
                                 rs::TokenHash(live),  // what the database keeps is no key
                                 live.substr(0, 63),
                                 live + "0",
                                 "../" + live};
  for (const std::string& cookie : cookies) {
    const httplib::Result page = Get("/teacher", cookie);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 401) << cookie;
    EXPECT_NE(page->body.find("action=\"/teacher/login\""), std::string::npos) << cookie;
    EXPECT_NE(page->body.find("name=\"next\" value=\"/teacher\""), std::string::npos) << cookie;
    // The token is wrong as well, yet the answer must be 401 and not 403: the session is looked at
    // before the token.
    const httplib::Result post = Post("/teacher/classes", cookie, {{"token", "x"}, {"name", "7D"}});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 401) << cookie;
  }
  // Asks the database through the command line, so a class made in spite of the 401 would show.
  EXPECT_EQ(Classes().find("7D"), std::string::npos);
  ASSERT_TRUE(Get("/teacher", live));
  EXPECT_EQ(Get("/teacher", live)->status, 200) << "the live one still is";
}

TEST_P(TeacherPages, AFormChangesSomethingOnlyWithItsSessionsToken) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  ASSERT_EQ(AddTeacher("Mr Dahl").status, 0);
  const std::string mine = Session("Ms Berg");
  // A second session of the same teacher, to show that a token belongs to one session and not to
  // the teacher.
  const std::string mineAgain = Session("Ms Berg");
  const std::string theirs = Session("Mr Dahl");
  const std::string token = TokenOf(Get("/teacher", mine)->body);
  ASSERT_EQ(token.size(), 64u);
  // In order: no token, a short one, one from the teacher's other session, one from another
  // teacher's session, and the right one with a digit cut off or added.
  const std::string tokens[] = {"", "x", TokenOf(Get("/teacher", mineAgain)->body),
                                TokenOf(Get("/teacher", theirs)->body), token.substr(0, 63), token + "0"};
  for (const std::string& wrong : tokens) {
    // The name is good, so the token alone can be the reason for a refusal. An empty entry stands
    // for a form without the field.
    httplib::Params form = {{"name", "7D"}};
    if (!wrong.empty()) form.emplace("token", wrong);
    const httplib::Result r = Post("/teacher/classes", mine, form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << wrong;
    const httplib::Result out = Post("/teacher/logout", mine, form);
    EXPECT_EQ(out->status, 403) << wrong;
  }
  EXPECT_EQ(Classes().find("7D"), std::string::npos);
  EXPECT_EQ(Get("/teacher", mine)->status, 200) << "not logged out";

  // The right token, in an urlencoded form and in a multipart one.
  const httplib::Result made = Post("/teacher/classes", mine, {{"token", token}, {"name", "7D"}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 303);
  EXPECT_EQ(made->get_header_value("Location").rfind("/teacher/class/", 0), 0u);
  // Each item is name, content, file name and content type. With the last two empty these are
  // plain form fields, not uploads.
  const httplib::MultipartFormDataItems parts = {{"token", token, "", ""}, {"name", "7E", "", ""}};
  const httplib::Result multipart =
      Http().Post("/teacher/classes", {{"Cookie", "rs_session=" + mine}}, parts);
  ASSERT_TRUE(multipart);
  EXPECT_EQ(multipart->status, 303);
  // Kept to compare with the list after the refused names below. A line holds the code, the name,
  // the number of games and the teacher, two spaces apart.
  const std::string classes = Classes();
  EXPECT_NE(classes.find("  7D  0  Ms Berg\n"), std::string::npos) << classes;
  EXPECT_NE(classes.find("  7E  0  Ms Berg\n"), std::string::npos) << classes;

  // A taken or a bad name: the form again, nothing made.
  const std::pair<std::string, int> names[] = {{"7D", 409}, {"", 400}, {std::string(41, 'x'), 400}, {"a\tb", 400}};
  for (const auto& [name, status] : names) {
    const httplib::Result r = Post("/teacher/classes", mine, {{"token", token}, {"name", name}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status) << name;
    EXPECT_NE(r->body.find("class=\"error\""), std::string::npos) << name;
    EXPECT_NE(r->body.find("action=\"/teacher/classes\""), std::string::npos) << name;
  }
  EXPECT_EQ(Classes(), classes);
}

TEST_P(TeacherPages, LogoutEndsTheSessionOnly) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  const std::string session = Session("Ms Berg");
  const std::string other = Session("Ms Berg");
  // The token has to come from a page of the very session that is to end.
  const httplib::Result out = Post("/teacher/logout", session, {{"token", TokenOf(Get("/teacher", session)->body)}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 303);
  EXPECT_EQ(out->get_header_value("Location"), "/teacher/login");
  // Max-Age=0 makes the browser drop the cookie. The next check sends the old value all the same,
  // to show that the session has ended on the server too.
  EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(Get("/teacher", session)->status, 401) << "the old cookie";
  EXPECT_EQ(Get("/teacher", other)->status, 200) << "the teacher's other device";
}

TEST_P(TeacherPages, TenWrongPasswordsBrakeTheNameEvenAcrossARestart) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  ASSERT_EQ(AddTeacher("Mr Dahl").status, 0);
  // All ten tries still get 401, the tenth included. The brake it sets shows from the eleventh try
  // on, which gets 429 even with the right password.
  for (int i = 0; i < 10; ++i) {
    const httplib::Result r = Login("Ms Berg", "wrong password " + std::to_string(i));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << i;
  }
  httplib::Result braked = Login("Ms Berg", kPassword);
  ASSERT_TRUE(braked);
  EXPECT_EQ(braked->status, 429);
  EXPECT_NE(braked->body.find("Too many tries: wait a minute."), std::string::npos);
  EXPECT_FALSE(braked->has_header("Set-Cookie"));
  EXPECT_EQ(Login("Mr Dahl", kPassword)->status, 303) << "another name is not braked";

  // A new process has no memory of the failures, so a 429 after this can only come from the
  // database.
  Start();
  braked = Login("Ms Berg", kPassword);
  ASSERT_TRUE(braked);
  EXPECT_EQ(braked->status, 429) << "the brake is kept in the database";
  const std::string retry = braked->get_header_value("Retry-After");
  // A missing header becomes 0, which fails the check below, instead of making stoi throw.
  const int wait = retry.empty() ? 0 : std::stoi(retry);
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 60);

  // The minute has passed: the right password works and forgets the failures.
  store_.Sql("UPDATE login_failures SET locked_until = " + std::to_string(std::time(nullptr) - 1));
  EXPECT_EQ(Login("Ms Berg", kPassword)->status, 303);
  // In the dump a name followed by 10 would be the old count of failures; it must be gone after
  // the login that worked.
  EXPECT_EQ(store_.Text().find("Ms Berg\n10\n"), std::string::npos);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Login("Ms Berg", "wrong")->status, 401) << i;
  EXPECT_EQ(Login("Ms Berg", kPassword)->status, 303) << "nine failures after a success do not brake";
}

TEST_F(TeacherPagesOnSqlite, TheCookieIsHttpOnlyStrictForTheTeachersPagesAndSecureUnderTls) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  // Cuts the header at its semicolons and strips the leading spaces. The cookie itself stays first
  // and the attributes behind it are sorted, so the tests don't depend on the order in which the
  // server writes them.
  const auto attributes = [](const std::string& header) {
    std::vector<std::string> parts;
    std::stringstream s(header);
    for (std::string part; std::getline(s, part, ';');) parts.push_back(part.substr(part.find_first_not_of(' ')));
    std::sort(parts.begin() + 1, parts.end());
    return parts;
  };
  httplib::Result r = Login("Ms Berg", kPassword);
  ASSERT_TRUE(r);
  std::vector<std::string> plain = attributes(r->get_header_value("Set-Cookie"));
  // The cookie and four attributes. Max-Age is in seconds: 43200 is 12 hours.
  ASSERT_EQ(plain.size(), 5u) << r->get_header_value("Set-Cookie");
  EXPECT_EQ(plain[0], "rs_session=" + SessionOf(r));
  EXPECT_EQ(std::vector<std::string>(plain.begin() + 1, plain.end()),
            (std::vector<std::string>{"HttpOnly", "Max-Age=43200", "Path=/teacher", "SameSite=Strict"}));

  const std::string cert = (scratch_.path() / "cert.pem").string(), key = (scratch_.path() / "key.pem").string();
  const Ran made = RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                               "-out", cert, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-days", "2"});
  // Skips only the TLS half; the checks over plain HTTP have run by now.
  if (made.status == 127) GTEST_SKIP() << "no openssl program to make a certificate";
  ASSERT_EQ(made.status, 0) << made.err;
  // The database is the same, so the teacher added above can log in here as well.
  Start({"--tls-cert", cert, "--tls-key", key});
  httplib::SSLClient tls("127.0.0.1", server_->port());
  // A self-signed certificate is its own issuer, so the file serves as the CA the client checks
  // against.
  tls.set_ca_cert_path(cert.c_str());
  tls.enable_server_certificate_verification(true);
  tls.set_connection_timeout(2, 0);
  tls.set_read_timeout(10, 0);
  r = tls.Post("/teacher/login", httplib::Params{{"name", "Ms Berg"}, {"password", kPassword}});
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 303);
  std::vector<std::string> secure = attributes(r->get_header_value("Set-Cookie"));
  EXPECT_EQ(std::vector<std::string>(secure.begin() + 1, secure.end()),
            (std::vector<std::string>{"HttpOnly", "Max-Age=43200", "Path=/teacher", "SameSite=Strict", "Secure"}));
}

TEST_F(TeacherPagesOnSqlite, TheLoginLeadsBackOnlyToATeachersPageOfThisServer) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  // Each pair is the `next` that is sent and the Location expected. A path under /teacher is kept
  // with its query; anything else becomes /teacher. A leading // or a backslash can lead a browser
  // to another host, a line break would begin a new header, and /teachers-evil shares only the
  // first letters.
  const std::pair<std::string, std::string> cases[] = {
      {"/teacher/class/K7M2Q90D?sort=name&order=desc", "/teacher/class/K7M2Q90D?sort=name&order=desc"},
      {"/teacher", "/teacher"},
      {"//evil.example/teacher", "/teacher"},
      {"http://evil.example/teacher", "/teacher"},
      {"https://evil.example/", "/teacher"},
      {"/teacher//evil.example", "/teacher"},
      {"/teacher/\\evil.example", "/teacher"},
      {"/teacher/x\r\nSet-Cookie: a=b", "/teacher"},
      {"/teachers-evil", "/teacher"},
      {"/", "/teacher"},
  };
  for (const auto& [next, where] : cases) {
    const httplib::Result r = Login("Ms Berg", kPassword, next);
    ASSERT_TRUE(r) << next;
    EXPECT_EQ(r->status, 303) << next;
    EXPECT_EQ(r->get_header_value("Location"), where) << next;
    // The login form takes `next` from the query and writes it into a hidden field, so it must
    // drop the same values there, before any login.
    const httplib::Result form = Http().Get("/teacher/login", httplib::Params{{"next", next}}, httplib::Headers{});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->body.find("evil"), std::string::npos) << next;
  }
  // The login page a visitor without a session gets leads back to the page asked for.
  const httplib::Result asked = Http().Get("/teacher?x=1");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 401);
  EXPECT_NE(asked->body.find("name=\"next\" value=\"/teacher?x=1\""), std::string::npos);
}

TEST_P(TeacherPages, TheDatabaseKeepsNoPasswordAndNoSessionId) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  std::vector<std::string> sessions;
  for (int i = 0; i < 3; ++i) sessions.push_back(Session("Ms Berg"));
  // Leaves a failed try in the database too, so that the search below covers what is kept of
  // failures.
  EXPECT_EQ(Login("Ms Berg", "a wrong password")->status, 401);
  // Stopped first, so that the tables and files are read while no server is writing to them.
  server_->Stop();
  const std::string text = store_.Text();
  // The checks below look for things that must be absent and would pass on an empty dump, so this
  // first shows that the dump has contents.
  ASSERT_NE(text.find("Ms Berg"), std::string::npos) << "the dump reads the tables";
  EXPECT_NE(text.find("$argon2id$"), std::string::npos);
  // The raw files are searched besides the tables, since bytes may lie in them that no query
  // returns.
  const std::string files = store_.Files();
  for (const std::string& secret : {kPassword, std::string("a wrong password")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(files.find(secret), std::string::npos) << secret;
  }
  for (const std::string& id : sessions) {
    EXPECT_EQ(text.find(id), std::string::npos) << id;
    EXPECT_EQ(files.find(id), std::string::npos) << id;
    EXPECT_NE(text.find(rs::TokenHash(id)), std::string::npos) << "kept by its hash";
  }
}

TEST_F(TeacherPagesOnSqlite, ATeachersNameIsShownAsText) {
  // Holds each of the characters that HTML needs escaped in text or attributes: both angle
  // brackets, both kinds of quote and the ampersand.
  const std::string name = "<script>alert(\"x\")</script> O'Neil & Co";
  ASSERT_EQ(AddTeacher(name).status, 0);
  const std::string code = NewClass("<b>4B</b>", name);
  const std::string session = Session(name);
  const httplib::Result page = Get("/teacher", session);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; O&#39;Neil &amp; Co"),
            std::string::npos)
      << page->body;
  EXPECT_NE(page->body.find("&lt;b&gt;4B&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page->body.find("<script"), std::string::npos);
  EXPECT_EQ(page->body.find("<b>"), std::string::npos);
  // The login page echoes a typed name only escaped.
  const httplib::Result wrong = Login("\"><script>", "x");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->body.find("<script"), std::string::npos);
}

// ---- The command line ---------------------------------------------------

TEST_P(TeacherPages, AddingATeacherRefusesBadPasswordsAndTakenNamesInOneLine) {
  // These commands need no running server; it is started again further down for the logins.
  server_.reset();
  struct Case {
    std::string name;
    std::string input;
    int status;
  };
  // Status 1 is for a refused password: empty, no input at all, seven characters, or a control
  // character. Status 2 is for a refused name: empty, with an escape sequence, or 61 characters
  // long. The literal "abc\x01" is split from "defgh" because a hex escape takes in every hex
  // digit after it, here d, e and f.
  const Case cases[] = {
      {"Ms Berg", "\n", 1},          {"Ms Berg", "", 1},        {"Ms Berg", "1234567\n", 1},
      {"Ms Berg", "abc\x01" "defgh\n", 1}, {"", kPassword + "\n", 2}, {"a\x1b[2Jb", kPassword + "\n", 2},
      {std::string(61, 'x'), kPassword + "\n", 2},
  };
  for (const Case& c : cases) {
    const Ran run = RunWithInput(Args({"--add-teacher", c.name}), c.input, scratch_.path());
    EXPECT_EQ(run.status, c.status) << c.name << " " << c.input;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // A refused name must not be repeated raw: its escape sequence would act on the terminal that
    // shows the message.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  }
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  const Ran taken = AddTeacher("Ms Berg", "another password");
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.err.rfind("readsprint-server: A teacher named Ms Berg exists", 0), 0u) << taken.err;
  EXPECT_EQ(std::count(taken.err.begin(), taken.err.end(), '\n'), 1) << taken.err;
  const Ran teachers = store_.Run({"--teachers"});
  // One line only, so none of the refused calls above left a teacher behind. The 0 is the number
  // of classes.
  EXPECT_EQ(teachers.out, "Ms Berg  0\n");

  // The first password still holds; a new one is given with --password-for.
  Start();
  EXPECT_EQ(Login("Ms Berg", "another password")->status, 401);
  const std::string session = Session("Ms Berg");
  // Runs beside the live server, which must notice the new password and the ended sessions without
  // a restart.
  const Ran changed =
      RunWithInput(Args({"--password-for", "Ms Berg"}), "another password\n", scratch_.path());
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(Get("/teacher", session)->status, 401) << "a new password ends the sessions";
  EXPECT_EQ(Login("Ms Berg", kPassword)->status, 401);
  EXPECT_EQ(Login("Ms Berg", "another password")->status, 303);
  EXPECT_EQ(RunWithInput(Args({"--password-for", "Nobody"}), kPassword + "\n", scratch_.path()).status,
            1);
}

// On a terminal the password is asked twice without echo.
TEST_F(TeacherPagesOnSqlite, OnATerminalThePasswordIsAskedTwiceWithoutEcho) {
  server_.reset();
  // Runs --add-teacher on a terminal of its own, types the two passwords and gives the exit
  // status, or -1 if it didn't exit normally. All that the terminal shows is added to `screen`.
  auto typed = [&](const std::string& first, const std::string& second, std::string& screen) {
    int master = -1;
    // forkpty makes the new terminal the child's standard input, output and error, and gives the
    // parent its other end in `master`. It returns 0 in the child.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // The child becomes the server program. If that fails it leaves by _exit, so that it doesn't
    // go on running this test as a second process.
    if (pid == 0) {
      ::execl(RS_SERVER_BINARY, RS_SERVER_BINARY, "--data", data_.c_str(), "--add-teacher", "Ms Berg", nullptr);
      ::_exit(127);
    }
    // Reads until the text stands anywhere in `screen`, the terminal closes or ten seconds have
    // passed. The two prompts can be told apart, as "Password again: " doesn't contain "Password:
    // ".
    auto readUntil = [&](const std::string& what) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (screen.find(what) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        // Nothing came within half a second: go round again, so that the deadline is looked at.
        if (::poll(&p, 1, 500) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // Once the program has ended and closed its side, read gives 0 or, on Linux, an error;
        // either way nothing more will come.
        if (n <= 0) break;
        screen.append(buffer, static_cast<std::size_t>(n));
      }
      return screen.find(what) != std::string::npos;
    };
    EXPECT_TRUE(readUntil("Password: ")) << screen;
    // Typed only after the prompt has come. Sooner, the terminal might still be echoing and the
    // password would show on the screen.
    EXPECT_EQ(::write(master, (first + "\n").data(), first.size() + 1), static_cast<ssize_t>(first.size() + 1));
    EXPECT_TRUE(readUntil("Password again: ")) << screen;
    EXPECT_EQ(::write(master, (second + "\n").data(), second.size() + 1), static_cast<ssize_t>(second.size() + 1));
    // The result is not checked: the wait also ends when the program closes the terminal. Reading
    // on collects the last messages for the checks below.
    readUntil("\n\n");  // to its end
    const std::optional<int> status = WaitFor(pid, 20000);
    ::close(master);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  };
  std::string screen;
  EXPECT_EQ(typed(kPassword, "correct horse 8", screen), 1);
  EXPECT_NE(screen.find("the two passwords differ"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("correct horse"), std::string::npos) << "no echo: " << screen;
  // Must be emptied between the runs, because readUntil searches the whole text and would find the
  // first run's prompts at once.
  screen.clear();
  // Status 0 also shows that the first, refused run didn't take the name.
  EXPECT_EQ(typed(kPassword, kPassword, screen), 0) << screen;
  EXPECT_EQ(screen.find("correct horse"), std::string::npos) << "no echo: " << screen;
  Start();
  EXPECT_EQ(Login("Ms Berg", kPassword)->status, 303);
}

TEST_P(TeacherPages, ClassesAreMadeForAndGivenToTeachers) {
  ASSERT_EQ(AddTeacher("Ms Berg").status, 0);
  const Ran unknown =
      store_.Run({"--new-class", "4B", "--teacher", "Nobody"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
  // The teacher is checked before anything is kept, so an unknown one leaves no class without a
  // teacher behind.
  EXPECT_EQ(Classes(), "") << "no class made";
  const std::string code = NewClass("4B", "");
  EXPECT_EQ(Classes(), code + "  4B  0\n") << "no teacher yet: no fourth column";
  const std::string session = Session("Ms Berg");
  EXPECT_EQ(Get("/teacher", session)->body.find(code), std::string::npos);

  const std::vector<std::vector<std::string>> refused = {
      {"--give-class", code},                                // no teacher
      {"--give-class", code, "--teacher", "Nobody"},         // no such teacher
      {"--give-class", "K7M2Q90D", "--teacher", "Ms Berg"},  // no such class
      {"--classes", "--teacher", "Ms Berg"},                 // --teacher with nothing to give
  };
  for (const auto& args : refused) {
    const Ran run = store_.Run(args);
    EXPECT_NE(run.status, 0) << args[0] << " " << args.back();
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // A class code may be typed in small letters on the command line.
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  const Ran given = store_.Run({"--give-class", lower, "--teacher", "Ms Berg"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(Classes(), code + "  4B  0  Ms Berg\n");
  // The same session as before: the class shows on the next request, without a new login.
  EXPECT_NE(Get("/teacher", session)->body.find(code), std::string::npos);
  EXPECT_EQ(store_.Run({"--teachers"}).out, "Ms Berg  1\n");
}

// ---- The gate and the store --------------------------------------------

using TeacherStore = StoreTest;

TEST_P(TeacherStore, TheGateLetsATeacherSeeOnlyTheirOwnClasses) {
  // Works on the store and the gate directly in this process, with no server and no HTTP
  // connection.
  rs::ClassStore store(store_.location());
  const auto berg = store.AddTeacher("Ms Berg", rs::HashPassword(kPassword));
  const auto dahl = store.AddTeacher("Mr Dahl", rs::HashPassword(kPassword));
  ASSERT_TRUE(berg && dahl);
  EXPECT_FALSE(store.AddTeacher("Ms Berg", "x")) << "a name is taken once";
  // The function passed in supplies the code, so that the test knows it beforehand. The last
  // argument is the teacher's id; without it, as for 6A, the class belongs to nobody.
  const auto mine = store.AddClass("4B", ShippedTable(), [] { return std::string("K7M2Q90D"); }, berg->id);
  const auto theirs = store.AddClass("5C", ShippedTable(), [] { return std::string("A7M2Q90D"); }, dahl->id);
  const auto nobodys = store.AddClass("6A", ShippedTable(), [] { return std::string("B7M2Q90D"); });
  ASSERT_TRUE(mine && theirs && nobodys);
  const long long now = std::time(nullptr);
  const std::string id = rs::RandomToken();
  // The store gets the hash of the id, while the cookie below carries the id itself. The last two
  // arguments are the end of the session and the present time, in seconds.
  store.AddSession(rs::TokenHash(id), berg->id, rs::RandomToken(), now + 100, now);

  rs::TeacherGate gate(store, false);
  httplib::Request req;
  req.method = "GET";
  req.target = "/teacher/class/K7M2Q90D";
  // The session cookie stands between two others, so the gate has to pick it out by name.
  req.headers.emplace("Cookie", "theme=dark; rs_session=" + id + "; x=y");
  httplib::Response res;
  const std::optional<rs::Visit> visit = gate.Visitor(req, res);
  ASSERT_TRUE(visit);
  EXPECT_EQ(visit->teacherId, berg->id);
  EXPECT_EQ(visit->teacherName, "Ms Berg");

  // Here 0 stands for being let in. "k7m2-q9od" is read as K7M2Q90D: small letters, a dash and the
  // letter o for a zero are accepted. A class that exists but isn't the teacher's gives 403, and a
  // code without a class 404.
  const std::pair<std::string, int> codes[] = {
      {"K7M2Q90D", 0}, {"k7m2-q9od", 0}, {"A7M2Q90D", 403}, {"B7M2Q90D", 403}, {"C7M2Q90D", 404}, {"nonsense", 404}};
  for (const auto& [code, status] : codes) {
    httplib::Response answer;
    const std::optional<rs::ClassStore::Class> cls = gate.ClassOf(*visit, code, answer);
    EXPECT_EQ(cls.has_value(), status == 0) << code;
    if (cls) {
      EXPECT_EQ(cls->id, mine->id) << code;
    } else {
      EXPECT_EQ(answer.status, status) << code;
      EXPECT_EQ(answer.get_header_value("Content-Type"), "text/html; charset=utf-8") << code;
      EXPECT_EQ(answer.body.find(theirs->name), std::string::npos) << "nothing of the class is shown";
    }
  }
  EXPECT_EQ(store.ClassesOf(berg->id).size(), 1u);
  EXPECT_TRUE(store.GiveClass(nobodys->id, berg->id));
  // An id that belongs to no class: the call reports false.
  EXPECT_FALSE(store.GiveClass(nobodys->id + 100, berg->id));
  httplib::Response given;
  // The visit is still the one from before the class was given: ClassOf looks up the owner at each
  // call.
  EXPECT_TRUE(gate.ClassOf(*visit, "B7M2Q90D", given));
  EXPECT_EQ(store.ClassesOf(berg->id).size(), 2u);
  EXPECT_EQ(store.FindClass("B7M2Q90D")->teacher, berg->id);
}

TEST_P(TeacherStore, SessionsLiveUntilTheyExpireAndEndedOnesAreSwept) {
  rs::ClassStore store(store_.location());
  // The store keeps the hash as plain text and doesn't examine it, so any string will do here.
  const auto teacher = store.AddTeacher("Ms Berg", "hash");
  ASSERT_TRUE(teacher);
  // Times are passed in as arguments, so the test needs no clock: the session ends at 1000 and is
  // made at 0.
  store.AddSession("a", teacher->id, "token-a", 1000, 0);
  store.AddSession("b", teacher->id, "token-b", 2000, 0);
  // A session holds while the time is less than its end: at 999 it is there, at 1000 it is not.
  EXPECT_EQ(store.FindSession("a", 999)->formToken, "token-a");
  EXPECT_FALSE(store.FindSession("a", 1000)) << "ended at its time";
  EXPECT_FALSE(store.FindSession("c", 0));
  // Adding a session at 1500 removes those that have ended by then: "a", which ended at 1000,
  // goes, and "b", which lasts until 2000, stays.
  store.AddSession("c", teacher->id, "token-c", 3000, 1500);  // sweeps "a"
  // Asked for time 0, at which "a" would still count as live if its row existed, so only its
  // removal explains the empty result.
  EXPECT_FALSE(store.FindSession("a", 0)) << "swept";
  EXPECT_TRUE(store.FindSession("b", 1500));
  store.EndSession("b");
  EXPECT_FALSE(store.FindSession("b", 1500));
  EXPECT_TRUE(store.FindSession("c", 1500));
  EXPECT_TRUE(store.SetTeacherHash("Ms Berg", "new hash"));
  EXPECT_FALSE(store.FindSession("c", 1500)) << "a new password ends the sessions";
  EXPECT_EQ(store.FindTeacher("Ms Berg")->hash, "new hash");
  EXPECT_FALSE(store.SetTeacherHash("Nobody", "x"));
}

TEST_P(TeacherStore, TheLoginBrakeCountsTenFailuresWithinAWhile) {
  rs::ClassStore store(store_.location());
  // Any starting time would do; what counts is the distance between the calls.
  const long long t = 1'000'000;
  // Nine failures, spread over a few minutes: not yet.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(store.LoginFailed("Ms Berg", t + 20 * i), 0) << i;
  EXPECT_EQ(store.LoginLockedUntil("Ms Berg"), 0);
  // LoginFailed gives 0 while the name is free and otherwise the time until which it is locked: t
  // + 200 plus 60 seconds is t + 260.
  EXPECT_EQ(store.LoginFailed("Ms Berg", t + 200), t + 260) << "the tenth: a minute's wait";
  EXPECT_EQ(store.LoginLockedUntil("Ms Berg"), t + 260);
  EXPECT_EQ(store.LoginLockedUntil("Mr Dahl"), 0) << "per name";
  // After the wait, a new count.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(store.LoginFailed("Ms Berg", t + 300 + i), 0) << i;
  // The nine failures from t + 300 to t + 308 began again at one, so this is the tenth and locks
  // until t + 310 + 60 = t + 370.
  EXPECT_EQ(store.LoginFailed("Ms Berg", t + 310), t + 370);
  store.LoginSucceeded("Ms Berg");
  EXPECT_EQ(store.LoginLockedUntil("Ms Berg"), 0);
  // Failures that grew old are not counted.
  for (int i = 0; i < 9; ++i) store.LoginFailed("Mr Dahl", t + i);
  // The nine before it lie at t to t + 8, so even the youngest is two seconds older than the
  // window. This one counts as a first failure, not as a tenth.
  EXPECT_EQ(store.LoginFailed("Mr Dahl", t + rs::ClassStore::kLoginWindow + 10), 0);
}

// Builds a version 1 database by hand through SQLite alone, then opens it with ClassStore, which
// has to bring it up to date without losing anything.
TEST(SqliteStore, ALayoutOneDatabaseKeepsItsClassesAndGames) {
  Scratch scratch;
  const std::string path = (scratch.path() / "readsprint.sqlite").string();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // This is the old layout, with no teachers, no sessions and no teacher column in classes. It
    // must stay as it is when the store's present layout changes, or the test would no longer
    // cover the upgrade.
    const char* layout =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES (1);"
        "CREATE TABLE classes (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL UNIQUE,"
        " created TEXT NOT NULL);"
        "CREATE TABLE class_files (class INTEGER NOT NULL REFERENCES classes(id), name TEXT NOT NULL,"
        " bytes BLOB NOT NULL, version INTEGER NOT NULL, PRIMARY KEY (class, name));"
        "CREATE TABLE saves (class INTEGER NOT NULL REFERENCES classes(id), save_id TEXT NOT NULL,"
        " version INTEGER NOT NULL, PRIMARY KEY (class, save_id));"
        "CREATE TABLE games (position INTEGER PRIMARY KEY, class INTEGER NOT NULL REFERENCES classes(id),"
        " game_id TEXT NOT NULL, line BLOB NOT NULL, received TEXT NOT NULL, UNIQUE (class, game_id));"
        "INSERT INTO classes VALUES (1, 'K7M2Q90D', '4B', '2026-03-02T09:15:00Z');"
        "INSERT INTO class_files VALUES (1, 'HIGH.DAT', x'41424344', 7);";
    ASSERT_EQ(sqlite3_exec(db, layout, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO games VALUES (NULL, 1, 'game-0001', ?, '2026-03-02T09:20:00Z')", -1, &s,
                       nullptr);
    // The game line is bound as a blob because it is made at run time. SQLITE_TRANSIENT makes
    // SQLite take its own copy of the bytes.
    const std::string line = GameLine("Anna", 3, 12);
    sqlite3_bind_blob(s, 1, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    // Closed before ClassStore opens the file, so that the store has the database to itself.
    sqlite3_close(db);
  }
  rs::ClassStore store(path);
  const std::vector<rs::ClassStore::Class> classes = store.Classes();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].code, "K7M2Q90D");
  EXPECT_EQ(classes[0].name, "4B");
  EXPECT_EQ(classes[0].games, 1);
  // A teacher of 0 means that the class belongs to nobody.
  EXPECT_EQ(classes[0].teacher, 0) << "no teacher's class yet";
  EXPECT_EQ(store.GameLines(1), std::vector<std::string>{GameLine("Anna", 3, 12)});
  // The bytes 41 42 43 44 written above are ABCD in ASCII, and the file keeps its version 7.
  EXPECT_EQ(store.ReadFile(1, "HIGH.DAT")->bytes, "ABCD");
  EXPECT_EQ(store.ReadFile(1, "HIGH.DAT")->version, 7);
  // The same class and game id again: the store reports false and doesn't add the game twice.
  EXPECT_FALSE(store.AddGame(1, "game-0001", GameLine("Anna", 3, 12))) << "its ids are kept";
  const auto teacher = store.AddTeacher("Ms Berg", "hash");
  ASSERT_TRUE(teacher);
  // Needs the teacher column that version 1 lacked, so it shows that opening the file has added
  // it.
  EXPECT_TRUE(store.GiveClass(1, teacher->id));
  EXPECT_EQ(store.ClassesOf(teacher->id).size(), 1u);
}

TEST(TeacherPasswords, AreHashedWithArgon2idAndCheckedAgainstTheirHashOnly) {
  const std::string hash = rs::HashPassword(kPassword);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash.find(kPassword), std::string::npos);
  // Because of the salt, a password can't be checked by hashing it again and comparing;
  // PasswordMatches has to read the salt from the stored hash.
  EXPECT_NE(rs::HashPassword(kPassword), hash) << "each hash has a salt of its own";
  EXPECT_TRUE(rs::PasswordMatches(hash, kPassword));
  EXPECT_FALSE(rs::PasswordMatches(hash, kPassword + " "));
  EXPECT_FALSE(rs::PasswordMatches(hash, ""));
  EXPECT_FALSE(rs::PasswordMatches("", kPassword)) << "no teacher: never";
  // A very long password is answered with a plain no.
  EXPECT_FALSE(rs::PasswordMatches(hash, std::string(5000, 'a')));
  EXPECT_NE(rs::RandomToken(), rs::RandomToken());
  EXPECT_TRUE(rs::SameToken("abc", "abc"));
  EXPECT_FALSE(rs::SameToken("abc", "abd"));
  EXPECT_FALSE(rs::SameToken("abc", "abcd"));
  // Two empty tokens don't count as the same, so a form without a token can't match a session that
  // has an empty one.
  EXPECT_FALSE(rs::SameToken("", ""));
  // The known SHA-256 digest of "abc" in lower-case hex. Changing the function or its spelling
  // would make the session hashes already in a database unfindable.
  EXPECT_EQ(rs::TokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Runs each TEST_P of these two suites once for every store that EachStore names. The TEST_F and
// TEST cases above are not repeated.
INSTANTIATE_TEST_SUITE_P(Stores, TeacherPages, EachStore(), StoreName);
INSTANTIATE_TEST_SUITE_P(Stores, TeacherStore, EachStore(), StoreName);

}  // namespace
