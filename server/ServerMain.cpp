// readsprint-server: one small server for a school's classes. It serves
// the game's web page, keeps each class's play folder (the high-score
// table and the game log of every device of the class) in SQLite, and
// makes, lists and prints out classes for the teacher.
#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classroom/ClassCode.h"
#include "highscores/HighScoreFile.h"
#include "results/MissedLog.h"
#include "results/ProgressLog.h"
#include "server/BigLetters.h"
#include "server/ClassRoutes.h"
#include "server/dashboard/DashboardRoutes.h"
#include "server/dashboard/Passwords.h"
#include "console/Utf8.h"
#include "server/store/ClassStore.h"
#include "server/WrongCodeBrake.h"
#include "shell/PlayFolder.h"

namespace fs = std::filesystem;

namespace {

// Plain text that nothing checks against the code: the defaults come from Options, DefaultData,
// DefaultSite and DefaultContent, and the rules on what goes together from ReadOptions. A change
// there needs the same change here.
const char kUsage[] =
    "Usage: readsprint-server [--listen ADDR:PORT] [STORE] [--site DIR] [--content DIR]\n"
    "                         [--tls-cert FILE --tls-key FILE] [--trust-proxy]\n"
    "       readsprint-server [STORE] --new-class NAME [--teacher TNAME]\n"
    "       readsprint-server [STORE] --give-class CODE --teacher TNAME\n"
    "       readsprint-server [STORE] --add-teacher NAME | --password-for NAME\n"
    "       readsprint-server [STORE] --classes | --teachers | --log CODE | --missed CODE\n"
    "       readsprint-server [--data DIR] --copy-to URL\n"
    "STORE: --data DIR (SQLite) or --database URL (PostgreSQL), as below.\n"
    "Serves the game's web page and the play folders of a school's classes: every\n"
    "device of a class plays into one high-score table and one game log. Teachers\n"
    "log in at /teacher to see their classes.\n"
    "\n"
    "  --listen ADDR:PORT  where to listen (default 127.0.0.1:8080; 0.0.0.0:8080 for\n"
    "                      the school's network; port 0: any free port)\n"
    "  --data DIR          the server's folder, with its database readsprint.sqlite\n"
    "                      (default ${XDG_STATE_HOME:-~/.local/state}/readsprint-server)\n"
    "  --database URL      keep everything in PostgreSQL instead, at\n"
    "                      postgresql://USER@HOST/DB (default: $DATABASE_URL when set);\n"
    "                      several servers may share one database\n"
    "  --site DIR          the web page's files (default: the installed page, or the\n"
    "                      source tree's build-web/site)\n"
    "  --content DIR       the content files a class plays with unless it has its own\n"
    "                      (default: the files shipped with the game)\n"
    "  --tls-cert FILE     serve HTTPS with this certificate (PEM) ...\n"
    "  --tls-key FILE      ... and this private key (PEM)\n"
    "  --trust-proxy       behind a proxy such as nginx: the brake on wrong class\n"
    "                      codes counts the address its X-Forwarded-For names (only\n"
    "                      when nothing but the proxy reaches the server)\n"
    "  --new-class NAME    make a class (a name of 1 to 40 characters) and print its\n"
    "                      code in large letters\n"
    "  --teacher TNAME     with --new-class or --give-class: the teacher whose class\n"
    "                      it is\n"
    "  --give-class CODE   make the class of this code the teacher's (--teacher)\n"
    "  --add-teacher NAME  add a teacher; asks for the password twice (or reads one\n"
    "                      line from standard input when that is not a terminal)\n"
    "  --password-for NAME give a teacher a new password, asked the same way\n"
    "  --classes           list the classes: CODE  NAME  GAMES [TEACHER]\n"
    "  --teachers          list the teachers: NAME  CLASSES\n"
    "  --log CODE          write the class's game log, PROGRESS.CSV, to standard output\n"
    "  --missed CODE       write the sentences the class's children missed, MISSED.CSV,\n"
    "                      to standard output\n"
    "  --copy-to URL       copy the server's SQLite database (--data) into an empty\n"
    "                      PostgreSQL database\n"
    "  -h, --help          this help\n"
    "  --version           the program's version\n"
    "\n"
    "Children join a class at http://SERVER:PORT/c/CODE, or type the code in the page.\n";

// cpp-httplib keeps a thread busy with a connection for as long as that stays open, so this is
// also the number of connections served at once; further ones wait.
constexpr int kServerThreads = 16;
// Connections waiting to be accepted: a whole class connecting at once.
constexpr int kBacklog = 256;

// The server with a deeper queue of waiting connections than cpp-httplib's
// own (5, which a class overflows: a dropped connection is tried again
// only after a second).
template <class Base>
class Listener : public Base {
 public:
  using Base::Base;
  // The socket exists only after a bind, so Serve calls this between binding and accepting. The
  // library has called listen already; a second call on the same socket just sets the new queue
  // length, which the kernel may cap. The socket is a protected member, hence the derived class.
  void DeepenBacklog() { ::listen(this->svr_sock_, kBacklog); }
};

// In the plain strings "" means not given, which works because ReadOptions refuses empty values.
// After ReadOptions exactly one of data and database is set.
struct Options {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string data;
  std::string database;  // a postgresql:// URL, or "": readsprint.sqlite in `data`
  std::string site;
  std::string content;
  std::string tlsCert;
  std::string tlsKey;
  bool trustProxy = false;
  std::optional<std::string> newClass;
  std::optional<std::string> teacher;
  std::optional<std::string> giveClass;
  std::optional<std::string> addTeacher;
  std::optional<std::string> passwordFor;
  bool teachers = false;
  bool classes = false;
  std::optional<std::string> log;
  std::optional<std::string> missed;
  std::optional<std::string> copyTo;
};

// Exit status 2 is for a wrong command line, 1 (Fail) for work that could not be done. Both end
// the program at once: the destructors of locals do not run and no catch block around the call
// sees anything.
[[noreturn]] void Usage(const std::string& line) {
  std::fprintf(stderr, "readsprint-server: %s (see --help)\n", line.c_str());
  std::exit(2);
}

// Being noreturn lets functions such as OpenStore and NewPassword end in a catch block with Fail
// and no return value.
[[noreturn]] void Fail(const std::string& line) {
  std::fprintf(stderr, "readsprint-server: %s\n", line.c_str());
  std::exit(1);
}

// An argument shown in a message: printable ASCII only, cut short.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 60)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

// Takes HOST:PORT or [HOST]:PORT, the brackets being for IPv6. In "[x]:80" the bracket closes at
// 2, the host is the one character from 1 and the port starts at 4. The options are changed only
// when the whole text is good.
bool ReadListen(const std::string& text, Options& o) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // Without brackets, an IPv6 address could not be told apart from its port, so a second colon
    // is refused.
    if (host.find(':') != std::string::npos) return false;
  }
  // Five digits give at most 99999, which fits an int; the range test below then refuses what is
  // over 65535. Port 0 passes and makes Serve take any free port.
  if (host.empty() || port.empty() || port.size() > 5) return false;
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  o.host = host;
  o.port = value;
  return true;
}

std::string DefaultData() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is passed over, as the XDG rules ask, and HOME is used instead.
  if (state && state[0] == '/') return std::string(state) + "/readsprint-server";
  const char* home = std::getenv("HOME");
  if (!home || !*home) Fail("no HOME to keep the data in: give --data DIR");
  return std::string(home) + "/.local/state/readsprint-server";
}

// Linux keeps a link to the running program here. If it cannot be read the path is empty, and the
// callers then find no default folders.
fs::path ThisProgram() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

// The installed web page (share/readsprint/site beside bin/), or the
// source tree's build-web/site for the program in its build folder.
std::string DefaultSite() {
  std::error_code ec;
  const fs::path program = ThisProgram();
  if (program.empty()) return "";
  const fs::path shipped = rs::ShippedContentFor(program);
  // The installed page goes first. An empty result is no error: Serve then warns and still answers
  // the requests of the classes.
  if (!shipped.empty() && fs::is_directory(shipped / "site", ec)) return shipped / "site";
#if defined(RS_SERVER_BUILD_TREE) && defined(RS_SERVER_SOURCE_SITE)
  // Compares the folders themselves, not their spelling, so a build folder reached through a link
  // still counts. A folder that is gone sets ec and compares as false.
  if (fs::equivalent(program.parent_path(), RS_SERVER_BUILD_TREE, ec)) return RS_SERVER_SOURCE_SITE;
#endif
  return "";
}

std::string DefaultContent() {
  const fs::path program = ThisProgram();
  // An empty result makes Serve and NewClass ask for --content.
  return program.empty() ? "" : rs::ShippedContentFor(program).string();
}

// Works in three steps whose order matters: read the arguments from left to right, refuse what
// does not go together, then fill in defaults. "modes" counts the options that do one job and end;
// with none of them the program serves.
Options ReadOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  int modes = 0;
  bool listen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      // Splits at the first '=', so "--data=a=b" gives the option "--data" and the value "a=b".
      // The value must be taken before arg is shortened, as both are cut from the same text.
      inlineValue = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    // Takes the text after '=' or else the next argument, moving i on so that the loop does not
    // read the value as an option. It must be called once for each option.
    auto value = [&]() -> std::string {
      if (!inlineValue && i + 1 >= args.size()) Usage(arg + " needs a value");
      std::string v = inlineValue ? *inlineValue : args[++i];
      if (v.empty()) Usage(arg + " needs a value");
      return v;
    };
    auto noValue = [&] {
      if (inlineValue) Usage(arg + " takes no value");
    };
    if (arg == "-h" || arg == "--help") {
      noValue();
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--version") {
      noValue();
      std::printf("readsprint-server %s\n", RS_VERSION);
      std::exit(0);
    } else if (arg == "--listen") {
      const std::string v = value();
      if (!ReadListen(v, o)) Usage("--listen " + Shown(v) + " is not ADDR:PORT, e.g. 0.0.0.0:8080");
      // Noted separately because host and port have defaults, so their values cannot show whether
      // --listen was given.
      listen = true;
    } else if (arg == "--data") {
      o.data = value();
    } else if (arg == "--database") {
      o.database = value();
      // Such a URL can hold a password, so the message gives the form expected and leaves out what
      // was typed.
      if (!rs::IsPostgresUrl(o.database)) Usage("--database takes a postgresql://USER@HOST/DB address");
    } else if (arg == "--copy-to") {
      o.copyTo = value();
      if (!rs::IsPostgresUrl(*o.copyTo)) Usage("--copy-to takes a postgresql://USER@HOST/DB address");
      ++modes;
    } else if (arg == "--site") {
      o.site = value();
    } else if (arg == "--content") {
      o.content = value();
    } else if (arg == "--tls-cert") {
      o.tlsCert = value();
    } else if (arg == "--tls-key") {
      o.tlsKey = value();
    } else if (arg == "--trust-proxy") {
      noValue();
      o.trustProxy = true;
    } else if (arg == "--new-class") {
      o.newClass = value();
      ++modes;
    } else if (arg == "--teacher") {
      o.teacher = value();
    } else if (arg == "--give-class") {
      o.giveClass = value();
      ++modes;
    } else if (arg == "--add-teacher") {
      o.addTeacher = value();
      ++modes;
    } else if (arg == "--password-for") {
      o.passwordFor = value();
      ++modes;
    } else if (arg == "--teachers") {
      noValue();
      o.teachers = true;
      ++modes;
    } else if (arg == "--classes") {
      noValue();
      o.classes = true;
      ++modes;
    } else if (arg == "--log") {
      o.log = value();
      ++modes;
    } else if (arg == "--missed") {
      o.missed = value();
      ++modes;
    } else {
      Usage("unknown option " + Shown(arg));
    }
  }
  if (modes > 1)
    Usage("--new-class, --give-class, --add-teacher, --password-for, --classes, --teachers, --log, --missed and "
          "--copy-to go one at a time");
  // The environment's database unless the command line names one (or the
  // folder of a SQLite database).
  if (o.database.empty() && o.data.empty() && !o.copyTo) {
    if (const char* url = std::getenv("DATABASE_URL"); url != nullptr && *url != '\0') {
      if (!rs::IsPostgresUrl(url)) Usage("DATABASE_URL is not a postgresql://USER@HOST/DB address");
      o.database = url;
    }
  }
  // The environment is not read with --copy-to, so a database set here comes from the command
  // line.
  if (o.copyTo && !o.database.empty()) Usage("--copy-to copies the SQLite database of --data DIR, not --database");
  if (!o.database.empty() && !o.data.empty())
    Usage("--data and --database go one at a time: the database holds everything");
  if (o.teacher && !o.newClass && !o.giveClass) Usage("--teacher goes with --new-class or --give-class");
  if (o.giveClass && !o.teacher) Usage("--give-class needs --teacher TNAME");
  // True when just one of the two is given; both or neither pass.
  if (o.tlsCert.empty() != o.tlsKey.empty()) Usage("--tls-cert and --tls-key go together");
  // Must come before the defaults below, which fill in the site and would make it look as if
  // --site had been given. --content is left out on purpose of the test, since --new-class reads
  // HIGH.DAT from it.
  if (modes == 1 && (listen || !o.site.empty() || !o.tlsCert.empty() || o.trustProxy))
    Usage("--listen, --site, --trust-proxy and the TLS options are for serving, not with the options that make or "
          "list things");
  if (o.data.empty() && o.database.empty()) o.data = DefaultData();
  if (o.site.empty()) o.site = DefaultSite();
  if (o.content.empty()) o.content = DefaultContent();
  return o;
}

// Makes `folder` and the folders above it that are missing, each 0700.
void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  // Works from the top down: for "a/b/c" it makes "a", then "a/b", then "a/b/c". The root folder
  // is its own parent, which ends the recursion.
  if (folder.has_parent_path() && folder.parent_path() != folder) MakeFolder(folder.parent_path());
  // EEXIST is no failure: another process may have made the folder since the check, and for "a/"
  // the call for "a" has just made it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    Fail("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
}

// Returns an open store or ends the program, so callers need no check for null. "make" matters for
// SQLite only: it allows a new folder and database, while commands that need existing classes pass
// false. A database URL goes before the folder, which CopyTo relies on.
std::unique_ptr<rs::ClassStore> OpenStore(const Options& o, bool make) {
  if (!o.database.empty()) {
    try {
      return std::make_unique<rs::ClassStore>(o.database);
    } catch (const rs::StoreError& e) {
      Fail(e.what());
    }
  }
  const fs::path database = fs::path(o.data) / "readsprint.sqlite";
  std::error_code ec;
  // Without this check, a listing with a mistyped --data could leave a new, empty database there
  // instead of saying that nothing was found.
  if (!make && !fs::exists(database, ec))
    Fail("no classes in " + o.data + " yet (make one with --new-class NAME)");
  if (make) MakeFolder(o.data);
  try {
    return std::make_unique<rs::ClassStore>(database.string());
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
}

std::string NewCode() {
  unsigned char random[5];
  std::size_t got = 0;
  // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on behind those
  // it has. Failing ends the program: a code is not made from a half-filled buffer.
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(std::string("no random numbers: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  return rs::MakeClassCode(random);
}

// A teacher's name: 1 to 60 characters of UTF-8 text, none a control
// character. "" when it is one, else why not.
std::string TeacherNameProblem(const std::string& name) {
  std::string_view rest = name;
  int count = 0;
  while (!rest.empty()) {
    const rs::Utf8Char c = rs::DecodeUtf8(rest);
    // Must be tested before anything is removed: a length of 0 would leave the rest as it is and
    // the loop would not end.
    if (c.length == 0) return "the teacher's name is not UTF-8 text";
    // Beside the control characters, these are Unicode's line and paragraph separators and the
    // marks that turn the direction of text, which could break or reorder a line of --teachers.
    if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F) || c.value == 0x2028 || c.value == 0x2029 ||
        (c.value >= 0x202A && c.value <= 0x202E) || (c.value >= 0x2066 && c.value <= 0x2069))
      return "the teacher's name holds a control character";
    rest.remove_prefix(c.length);
    // Counts code points, not bytes, so 60 accented letters of two bytes each still pass; a letter
    // followed by a separate accent counts as two.
    ++count;
  }
  if (count == 0) return "the teacher's name is empty";
  if (count > 60) return "the teacher's name is longer than 60 characters";
  return "";
}

// Ends the program when there is no such teacher, so callers may use the result, or the call alone
// as a check.
rs::ClassStore::Teacher TeacherNamed(rs::ClassStore& store, const std::string& name) {
  const std::optional<rs::ClassStore::Teacher> teacher = store.FindTeacher(name);
  if (!teacher) Fail("no teacher is named " + Shown(name) + " (add one with --add-teacher NAME)");
  return *teacher;
}

// One line typed on the terminal `fd` without echo, after `prompt`.
std::optional<std::string> AskHidden(int fd, const char* prompt) {
  termios before{};
  const bool terminal = ::tcgetattr(fd, &before) == 0;
  if (terminal) {
    termios quiet = before;
    // With ECHO off and ECHONL on, the characters stay hidden but the Enter still moves to a new
    // line. TCSAFLUSH also drops what was typed before the prompt.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  // The empty body uses up write's result, which some compilers insist on; without a prompt the
  // password can still be typed.
  if (::write(fd, prompt, std::strlen(prompt)) < 0) {
  }
  std::string line;
  bool ended = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    // Keeps at most one byte more than the longest password, so an overlong line stays too long
    // for PasswordProblem instead of being cut to fit, and memory stays small.
    if (line.size() <= rs::kLongestPassword) line += c;
  }
  if (terminal) ::tcsetattr(fd, TCSAFLUSH, &before);
  // Nothing is returned only when the input ended before a character came. A bare Enter gives "",
  // which is left to PasswordProblem to judge.
  if (!ended && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The new password: asked twice on the terminal without echo, or one line
// of standard input when that is not a terminal.
std::string NewPassword() {
  // Hands back the hash, not the password, so callers have only the hash to store. Every failure
  // ends the program.
  std::string password;
  if (::isatty(0)) {
    const std::optional<std::string> first = AskHidden(0, "Password: ");
    if (!first) Fail("no password was typed");
    if (const std::string problem = rs::PasswordProblem(*first); !problem.empty()) Fail(problem);
    const std::optional<std::string> again = AskHidden(0, "Password again: ");
    if (!again || *again != *first) Fail("the two passwords differ");
    password = *first;
  } else {
    std::string line;
    bool ended = false;
    // c is an int so that EOF stays different from every byte. Reading stops at the first line
    // end; later lines are not looked at.
    for (int c; (c = std::getchar()) != EOF;) {
      if (c == '\n') {
        ended = true;
        break;
      }
      if (line.size() <= rs::kLongestPassword) line += static_cast<char>(c);
    }
    if (!ended && line.empty()) Fail("no password on standard input");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::string problem = rs::PasswordProblem(line); !problem.empty()) Fail(problem);
    password = line;
  }
  try {
    return rs::HashPassword(password);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

int AddTeacher(const Options& o) {
  const std::string& name = *o.addTeacher;
  if (const std::string problem = TeacherNameProblem(name); !problem.empty()) Usage(problem);
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, true);
  try {
    // Asked before the password, so that nobody types one twice for a name that is taken.
    if (store->FindTeacher(name))
      Fail("A teacher named " + name + " exists (a new password: --password-for NAME)");
    const std::string hash = NewPassword();
    // The name may have been added by another process while the password was typed; the store's
    // own answer decides.
    if (!store->AddTeacher(name, hash)) Fail("A teacher named " + name + " exists");
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  std::printf("Teacher %s is added: they log in at /teacher on the server.\n", name.c_str());
  // Flushing shows whether the line could be written, for example to a full disk, and turns a
  // failure into exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ChangePassword(const Options& o) {
  const std::string& name = *o.passwordFor;
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, false);
  try {
    TeacherNamed(*store, name);
    const std::string hash = NewPassword();
    // The teacher was found before the password was asked for. If they are gone by now, the second
    // TeacherNamed ends the program with its usual line.
    if (!store->SetTeacherHash(name, hash)) TeacherNamed(*store, name);
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  std::printf("%s has a new password (and is logged out everywhere).\n", name.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int GiveClass(const Options& o) {
  const std::optional<std::string> code = rs::ReadClassCode(*o.giveClass);
  if (!code) Usage(Shown(*o.giveClass) + " is not a class code");
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, false);
  try {
    const rs::ClassStore::Teacher teacher = TeacherNamed(*store, *o.teacher);
    const std::optional<rs::ClassStore::Class> c = store->FindClass(*code);
    if (!c) Fail("no class has the code " + *code);
    // False when the class has gone since FindClass, hence the same message as above.
    if (!store->GiveClass(c->id, teacher.id)) Fail("no class has the code " + *code);
    std::printf("Class %s (%s) is %s's.\n", c->name.c_str(), c->code.c_str(), teacher.name.c_str());
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ListTeachers(const Options& o) {
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, false);
  try {
    // The classes are asked for once for each teacher, just to be counted.
    for (const rs::ClassStore::Teacher& t : store->Teachers())
      std::printf("%s  %zu\n", t.name.c_str(), store->ClassesOf(t.id).size());
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The name and the shipped table are checked before OpenStore, which may make the folder and the
// database, so a bad name or a bad file leaves nothing behind.
int NewClass(const Options& o) {
  const std::string& name = *o.newClass;
  if (const std::string problem = rs::ClassNameProblem(name); !problem.empty()) Usage(problem);
  if (o.content.empty()) Fail("no shipped content files found: give --content DIR");
  const std::optional<std::string> table = [&]() -> std::optional<std::string> {
    FILE* f = std::fopen((fs::path(o.content) / "HIGH.DAT").c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }();
  if (!table) Fail("cannot read " + (fs::path(o.content) / "HIGH.DAT").string());
  // The parsed table is only a check; the class gets the file's bytes unchanged as its first
  // HIGH.DAT.
  rs::HighScoreTable check;
  if (const auto error = rs::ReadHighScoreBytes(*table, check))
    Fail((fs::path(o.content) / "HIGH.DAT").string() + ": " + error->error);
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, true);
  std::optional<rs::ClassStore::Class> made;
  try {
    // 0 stands for no teacher; ListClasses finds no name for it and leaves out the column.
    long long teacher = 0;
    if (o.teacher) teacher = TeacherNamed(*store, *o.teacher).id;
    // NewCode is handed over as a function, not as one finished code, so the store can ask for a
    // code when it needs one.
    made = store->AddClass(name, *table, NewCode, teacher);
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  if (!made) Fail("a class named " + name + " is there already");
  if (o.teacher) std::printf("Class %s is %s's.\n", made->name.c_str(), o.teacher->c_str());
  // BigLetters ends its last line itself, so the line end here leaves a blank line below the
  // letters.
  std::printf("\n%s\n", rs::BigLetters(made->code).c_str());
  std::printf("Class %s is made.\n", made->name.c_str());
  std::printf("Class code: %s\n", made->code.c_str());
  std::printf("Children join at /c/%s on the server\n", made->code.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ListClasses(const Options& o) {
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, false);
  try {
    // Names by id, read once, so that the loop over the classes needs no search in the store for
    // each of them.
    std::map<long long, std::string> teachers;
    for (const rs::ClassStore::Teacher& t : store->Teachers()) teachers[t.id] = t.name;
    for (const rs::ClassStore::Class& c : store->Classes()) {
      const auto teacher = teachers.find(c.teacher);
      // A class of no teacher yet has no fourth column.
      if (teacher == teachers.end()) {
        std::printf("%s  %s  %lld\n", c.code.c_str(), c.name.c_str(), c.games);
      } else {
        std::printf("%s  %s  %lld  %s\n", c.code.c_str(), c.name.c_str(), c.games, teacher->second.c_str());
      }
    }
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The class's PROGRESS.CSV (or, with `missed`, its MISSED.CSV) to
// standard output, as the game writes the file.
int WriteLog(const Options& o, bool missed) {
  // The option that belongs to "missed" must be set, as main makes sure; the other one is empty
  // and must not be read.
  const std::string& typed = missed ? *o.missed : *o.log;
  const std::optional<std::string> code = rs::ReadClassCode(typed);
  if (!code) Usage(Shown(typed) + " is not a class code");
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, false);
  // The file starts with the UTF-8 byte order mark and the header. All of it is gathered before a
  // byte is written, so a database that fails midway leaves no half log on standard output.
  std::string out =
      "\xEF\xBB\xBF" + std::string(missed ? rs::kMissedLogHeader : rs::kProgressLogHeader) + "\r\n";
  try {
    const std::optional<rs::ClassStore::Class> c = store->FindClass(*code);
    if (!c) Fail("no class has the code " + *code);
    // The lines bring their own CR LF, as PostLog stores them, so nothing is put between them.
    for (const std::string& line : missed ? store->MissedLines(c->id) : store->GameLines(c->id)) out += line;
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    Fail(std::string("cannot write the log: ") + std::strerror(errno));
  return 0;
}

// Copies the SQLite database into an empty PostgreSQL one, whole or not at
// all.
int CopyTo(const Options& o) {
  std::unique_ptr<rs::ClassStore> from = OpenStore(o, false);
  Options to = o;
  // "to" now names both a folder and a database. OpenStore looks at the database first, so the
  // folder, which belongs to the source, is not opened a second time.
  to.database = *o.copyTo;
  std::unique_ptr<rs::ClassStore> into = OpenStore(to, false);
  try {
    const rs::ClassStore::Copied copied = from->CopyTo(*into);
    std::printf("Copied %lld classes, %lld teachers and %lld games into %s\n", copied.classes, copied.teachers,
                copied.games, rs::ShownLocation(*o.copyTo).c_str());
  } catch (const rs::StoreError& e) {
    Fail(e.what());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Serve(const Options& o) {
  if (o.content.empty()) Fail("no shipped content files found: give --content DIR");
  std::unique_ptr<rs::ClassStore> store = OpenStore(o, true);
  // Servers that share a PostgreSQL database share the brake there; a
  // server of its own keeps it in memory, sparing its disk a write for
  // each wrong code.
  std::unique_ptr<rs::WrongCodeBrake> shared;
  // Both kinds of brake are used through one reference. The one in memory is made in either case
  // and stands idle when the shared one is in use.
  if (!o.database.empty()) shared = std::make_unique<rs::WrongCodeBrake>(*store);
  rs::WrongCodeBrake own;
  rs::WrongCodeBrake& brake = shared ? *shared : own;

  // SIGTERM and SIGINT stop the server gracefully: they are taken by one
  // thread that waits for them, every other thread blocks them.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  // A thread inherits the mask of the one that starts it, so the signals are blocked before the
  // stopper and the server's threads begin. Otherwise one of those could take SIGTERM and the
  // process would end at once.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  // Declared after the store and the brakes, so it is destroyed before them: its handlers hold
  // references to both.
  std::unique_ptr<httplib::Server> server;
  // DeepenBacklog belongs to Listener and cannot be called through a pointer to httplib::Server.
  // The function keeps the exact type; its raw pointer stays good because moving the unique_ptr
  // does not move the object.
  std::function<void()> deepen;
  if (!o.tlsCert.empty()) {
    auto tls = std::make_unique<Listener<httplib::SSLServer>>(o.tlsCert.c_str(), o.tlsKey.c_str());
    // The constructor reports a certificate or key it could not load only through is_valid.
    if (!tls->is_valid()) Fail("cannot serve HTTPS with " + o.tlsCert + " and " + o.tlsKey);
    deepen = [s = tls.get()] { s->DeepenBacklog(); };
    server = std::move(tls);
  } else {
    auto plain = std::make_unique<Listener<httplib::Server>>();
    deepen = [s = plain.get()] { s->DeepenBacklog(); };
    server = std::move(plain);
  }
  // Sends small answers, such as a line of JSON, at once instead of holding them back to join them
  // with later data.
  server->set_tcp_nodelay(true);
  // The library calls this when it starts to listen and takes ownership of the pool, so the bare
  // new is not a leak.
  server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // The teachers' pages first: the site's files take every other address.
  const rs::ServedFolders folders{o.site, o.content};
  try {
    rs::AddDashboardRoutes(*server, *store, folders, !o.tlsCert.empty());
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  rs::AddClassRoutes(*server, *store, brake, folders, o.trustProxy);

  int port = o.port;
  if (port == 0) {
    // Gives the port the system chose, which the line printed below needs, or a negative number on
    // failure.
    port = server->bind_to_any_port(o.host);
    if (port < 0) Fail("cannot listen on " + o.host + ": " + std::strerror(errno));
  } else if (!server->bind_to_port(o.host, port)) {
    Fail("cannot listen on " + o.host + ":" + std::to_string(port) + ": " + std::strerror(errno));
  }
  // Only now is there a socket to work on, and no connection has been accepted yet.
  deepen();
  // An IPv6 address needs brackets in a URL, or its colons would run into the port.
  const std::string shownHost = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  std::printf("readsprint-server: serving %s://%s:%d/ (%s %s)\n", o.tlsCert.empty() ? "http" : "https",
              shownHost.c_str(), port, o.database.empty() ? "data" : "database",
              o.database.empty() ? o.data.c_str() : rs::ShownLocation(o.database).c_str());
  // Output to a pipe or file is held back in a buffer; without the flush, a program waiting for
  // this line to learn the port would not see it.
  std::fflush(stdout);
  if (o.site.empty() || !fs::is_directory(o.site))
    std::fprintf(stderr, "readsprint-server: no web page to serve (build it with scripts/web-build.sh, or give --site DIR)\n");

  // The stop is asked again until the server has ended: a signal may come
  // before it has begun to listen.
  std::mutex mutex;
  // Guarded by the mutex together with "done", which turns true once listening has ended.
  std::condition_variable ended;
  bool done = false;
  std::thread stopper([&] {
    int signal = 0;
    // Waits for a signal that is already blocked, so it runs as ordinary code and may lock a mutex
    // and call the server, which a signal handler must not do.
    sigwait(&stopping, &signal);
    std::unique_lock lock(mutex);
    do {
      // stop has no effect on a server that is not running yet, so it is called every 50 ms. The
      // wait gives up the mutex, which lets the main thread set "done".
      server->stop();
    } while (!ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; }));
  });
  // Blocks here for the server's whole life; false means that it ended by a failure.
  const bool served = server->listen_after_bind();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
  // If listening failed by itself, no signal has come and the stopper still sits in sigwait; this
  // one wakes it. "done" is already true, so it leaves after one round. After a real signal this
  // one stays blocked and goes with the thread.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return served ? 0 : 1;
}

}  // namespace

// ReadOptions lets at most one of the job options through, so the order of the tests does not
// matter. Serving is what is left when none was given, and each function's result is the exit
// status.
int main(int argc, char** argv) {
  // A write past a file size limit is the database's error to answer,
  // not the end of the server; a closed connection likewise.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  const Options o = ReadOptions(argc, argv);
  if (o.newClass) return NewClass(o);
  if (o.giveClass) return GiveClass(o);
  if (o.addTeacher) return AddTeacher(o);
  if (o.passwordFor) return ChangePassword(o);
  if (o.teachers) return ListTeachers(o);
  if (o.classes) return ListClasses(o);
  if (o.log) return WriteLog(o, false);
  if (o.missed) return WriteLog(o, true);
  if (o.copyTo) return CopyTo(o);
  return Serve(o);
}
