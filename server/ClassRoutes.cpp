/*
 * Answers the HTTP requests of the game's page and devices over one ClassStore. AddClassRoutes
 * builds a single Routes object, which the handlers share, and sets the limits and the answers to
 * errors. A request first passes the pre-routing check of its size; one that names a class then
 * goes through Guarded to a method of Routes, which finds the class with ClassOf, checks headers
 * and body, and only then reads or saves. Site files come from disk without the store. Refusals go
 * out through Refuse, JSON through Answer.
 */
#include "server/ClassRoutes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "classroom/ClassCode.h"
#include "console/Utf8.h"
#include "classroom/ClassFiles.h"
#include "highscores/HighScoreFile.h"
#include "results/MissedLog.h"
#include "results/ProgressLog.h"
#include "server/dashboard/ContentUpload.h"
#include "server/store/ClassStore.h"
#include "server/WrongCodeBrake.h"

namespace rs {

namespace {

const char kPlainText[] = "text/plain; charset=utf-8";
const char kJson[] = "application/json";
const char kTableName[] = "HIGH.DAT";
// The site's largest file read into an answer (the game's data and code).
constexpr off_t kLargestSiteFile = 64 << 20;

// Returns nothing, so a handler can write "return Refuse(...)" to set the answer and stop in one
// statement.
void Refuse(httplib::Response& res, int status, const std::string& line) {
  res.status = status;
  res.set_content(line + "\n", kPlainText);
}

void Answer(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // The replace handler puts U+FFFD where a string is not valid UTF-8; by default dump would throw
  // there and the request would end as a 500.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
}

// One of the fixed names of a class's files; a request's name is only ever
// compared with these, never used as a path.
std::optional<std::string> ClassFileName(const std::string& name) {
  if (IsClassFileName(name)) return name;
  return std::nullopt;
}

// The whole of a regular file, or nullopt.
std::optional<std::string> ReadWhole(const std::filesystem::path& path, off_t largest) {
  // O_NOFOLLOW makes open fail when the name itself is a symbolic link. O_NONBLOCK keeps open from
  // waiting when the name is a FIFO, which the check for a regular file then turns away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // The checks ask the open descriptor, not the path, so they are about the very file that is read
  // below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largest) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error gives up the whole file; the part read so far is not returned.
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The type goes by what follows the last dot, compared exactly: "page.js" gives "js", while
// "page.JS", a name without a dot and one ending in a dot fall to the last line. AddClassRoutes
// sends nosniff by default, so a browser takes this type as it stands and a new kind of site file
// needs its own line here.
std::string SiteType(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "wasm") return "application/wasm";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "json") return "application/json";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// A name of a file straight in the site folder: no folders, no dot files.
bool IsSiteName(const std::string& name) {
  // A first dot is refused, which also shuts out "." and "..". With no '/' among the allowed
  // characters either, the name stays inside the folder it is joined to.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// A reader's reason without the request's own bytes: anything it quotes
// is left out.
std::string WithoutQuotes(const std::string& reason) {
  std::string out;
  bool inside = false;
  for (char c : reason) {
    if (c == '"') {
      inside = !inside;
      continue;
    }
    if (!inside) out += c;
  }
  // Taking out a quotation leaves the spaces on both sides of it, and they become one here: field
  // 3: "x y" is bad turns into field 3: is bad. Control characters go too, so the reason stays on
  // one line.
  std::string tidy;
  for (char c : out) {
    if (c == ' ' && !tidy.empty() && tidy.back() == ' ') continue;
    if (static_cast<unsigned char>(c) < 0x20) continue;
    tidy += c;
  }
  return tidy;
}

// Digits only, with no sign or space; "007" is 7. At most 15 digits keep the value below 10^15, so
// the sum cannot overflow a long long. On false, value may hold the digits read so far, so callers
// must not use it.
bool WholeNumber(const std::string& text, long long& value) {
  if (text.empty() || text.size() > 15) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The store and the brake are held by reference, so both must outlive the server whose handlers
// hold this object; the folders are a copy. The server's threads share the one object, which works
// without a lock here because no method changes a field.
class Routes {
 public:
  Routes(ClassStore& store, WrongCodeBrake& brake, ServedFolders folders, bool trustProxy)
      : store_(store), brake_(brake), folders_(std::move(folders)), trustProxy_(trustProxy) {}

  // The class the request's code names; when there is none, the answer
  // (404, or 429 while the address is braked) is set and nullopt returned.
  std::optional<ClassStore::Class> ClassOf(const httplib::Request& req, httplib::Response& res,
                                           const std::string& typed) {
    // A text that is no code and a code without a class both fall through to the brake. A code
    // that finds its class returns here without asking the brake.
    if (const std::optional<std::string> code = ReadClassCode(typed))
      if (std::optional<ClassStore::Class> found = store_.FindClass(*code)) return found;
    const long wait = brake_.WrongCode(ClientAddress(req, trustProxy_));
    // Zero means there is nothing to wait for and gives the plain 404. Any other value is in
    // seconds and goes into both Retry-After and the line.
    if (wait == 0) {
      Refuse(res, 404, "No class has this code.");
    } else {
      res.set_header("Retry-After", std::to_string(wait));
      Refuse(res, 429,
             "Too many wrong class codes from this address; wait " + std::to_string(wait) + " seconds.");
    }
    return std::nullopt;
  }

  // Uses neither the store nor the brake, so it answers even while the database fails.
  void Server(const httplib::Request&, httplib::Response& res) {
    Answer(res, 200, {{"program", "readsprint-server"}, {"version", RS_VERSION}});
  }

  void Class(const httplib::Request& req, httplib::Response& res) {
    const auto c = ClassOf(req, res, req.matches[1]);
    if (!c) return;
    // The name and code come from the store, so the code may be written differently from the one
    // in the address.
    Answer(res, 200, {{"name", c->name}, {"code", c->code}});
  }

  void GetFile(const httplib::Request& req, httplib::Response& res) {
    const auto c = ClassOf(req, res, req.matches[1]);
    if (!c) return;
    const std::optional<std::string> name = ClassFileName(req.matches[2]);
    if (!name) return Refuse(res, 404, "No such file in a class.");
    // The class's own copy goes before the shipped file. HIGH.DAT alone carries its version,
    // because PutFile asks for it back in X-Version.
    if (std::optional<ClassStore::File> own = store_.ReadFile(c->id, *name)) {
      if (*name == kTableName) res.set_header("X-Version", std::to_string(own->version));
      res.status = 200;
      res.set_content(own->bytes, "application/octet-stream");
      return;
    }
    // Not the class's own: the shipped file (a class has no shipped settings).
    std::optional<std::string> shipped;
    // HIGH.DAT is not taken from the shipped files: it would come without a version, and a save
    // could not name what it was ranked against.
    if (*name != kTableName && !folders_.content.empty())
      shipped = ReadWhole(folders_.content / *name, 1 << 20);
    if (!shipped) return Refuse(res, 404, "No file " + *name + " in this class.");
    res.status = 200;
    res.set_content(*shipped, "application/octet-stream");
  }

  // Each check ends the request with its own status, and SaveTable is reached only with a body
  // that ReadHighScoreBytes accepts. The parsed table serves as a check only; the store gets the
  // bytes as they were sent.
  void PutFile(const httplib::Request& req, httplib::Response& res) {
    const auto c = ClassOf(req, res, req.matches[1]);
    if (!c) return;
    if (req.matches[2] != kTableName) return Refuse(res, 405, "Only HIGH.DAT is saved by the game.");
    if (!req.has_header("X-Version"))
      return Refuse(res, 428, "Saving HIGH.DAT needs the header X-Version: the version the table was ranked against.");
    long long against = 0;
    if (!WholeNumber(req.get_header_value("X-Version"), against))
      return Refuse(res, 400, "The header X-Version is not a whole number.");
    const std::string saveId = req.get_header_value("X-Save-Id");
    if (!req.has_header("X-Save-Id")) return Refuse(res, 400, "Saving HIGH.DAT needs the header X-Save-Id.");
    if (!IsRequestId(saveId))
      return Refuse(res, 400, "The header X-Save-Id is not 8 to 64 letters, digits, '_' or '-'.");
    if (req.body.size() > kLargestTable)
      return Refuse(res, 413, "HIGH.DAT is at most " + std::to_string(kLargestTable) + " bytes.");
    HighScoreTable table;
    if (const std::optional<FileError> error = ReadHighScoreBytes(req.body, table))
      return Refuse(res, 400, WithoutQuotes(error->file + ": " + error->error));
    // The version says which table the game ranked against, the id names this one save. A save
    // ranked against 7 that comes back as kChanged gets 409, and the game must read the table and
    // rank again. kAlready is a 200 like a fresh save, so a device that repeats a save after
    // losing the answer sees success.
    const ClassStore::TableSave save = store_.SaveTable(c->id, against, saveId, req.body);
    switch (save.kind) {
      case ClassStore::TableSave::kStored: return Answer(res, 200, {{"version", save.version}});
      case ClassStore::TableSave::kAlready: return Answer(res, 200, {{"version", save.version}, {"already", true}});
      case ClassStore::TableSave::kChanged:
        return Refuse(res, 409, "The table changed since version " + std::to_string(against) + "; read it again.");
    }
  }

  void PostLog(const httplib::Request& req, httplib::Response& res) {
    const auto c = ClassOf(req, res, req.matches[1]);
    if (!c) return;
    if (!req.has_header("X-Game-Id")) return Refuse(res, 400, "A game's line needs the header X-Game-Id.");
    const std::string gameId = req.get_header_value("X-Game-Id");
    if (!IsRequestId(gameId))
      return Refuse(res, 400, "The header X-Game-Id is not 8 to 64 letters, digits, '_' or '-'.");
    const std::string& line = req.body;
    if (line.size() > kLargestLogLine)
      return Refuse(res, 413, "A game's line is at most " + std::to_string(kLargestLogLine) + " bytes.");
    const std::size_t end = line.find_first_of("\r\n");
    // The first CR or LF must be the CR two bytes before the end: "a,b" with CR LF has 5 bytes and
    // end 3. A second line or a stray CR inside gives a smaller end and is refused; an empty body
    // fails the size test first.
    if (line.size() < 2 || end != line.size() - 2 || line[end] != '\r' || line[end + 1] != '\n')
      return Refuse(res, 400, "The game log takes one line ending CR LF.");
    std::string reason;
    // Only the check leaves out the CR LF. The line is stored with it, so WriteLog in
    // ServerMain.cpp can join the lines without adding line ends.
    if (!ParseProgressLine(std::string_view(line).substr(0, line.size() - 2), reason))
      return Refuse(res, 400, "Not a game's line of PROGRESS.CSV: " + WithoutQuotes(reason) + ".");
    // The game's id lets a device send the same line again: the first time gives 201, a repeat 200
    // with "already", and both count as success.
    if (store_.AddGame(c->id, gameId, line)) return Answer(res, 201, {{"stored", true}});
    Answer(res, 200, {{"stored", false}, {"already", true}});
  }

  // Works like PostLog, with the same header and the same answers. The body may hold several
  // lines, so their form is left to ParseGameMissedLines instead of being checked here.
  void PostMissed(const httplib::Request& req, httplib::Response& res) {
    const auto c = ClassOf(req, res, req.matches[1]);
    if (!c) return;
    if (!req.has_header("X-Game-Id")) return Refuse(res, 400, "A game's missed sentences need the header X-Game-Id.");
    const std::string gameId = req.get_header_value("X-Game-Id");
    if (!IsRequestId(gameId))
      return Refuse(res, 400, "The header X-Game-Id is not 8 to 64 letters, digits, '_' or '-'.");
    if (req.body.size() > kLargestMissedLines)
      return Refuse(res, 413,
                    "A game's missed sentences are at most " + std::to_string(kLargestMissedLines) + " bytes.");
    std::string reason;
    if (!ParseGameMissedLines(req.body, reason))
      return Refuse(res, 400, "Not a game's lines of MISSED.CSV: " + WithoutQuotes(reason) + ".");
    if (store_.AddMissed(c->id, gameId, req.body)) return Answer(res, 201, {{"stored", true}});
    Answer(res, 200, {{"stored", false}, {"already", true}});
  }

  void SiteFile(const std::string& name, httplib::Response& res) {
    std::optional<std::string> bytes;
    // An unset folder, a name that is not allowed and a file that cannot be read all leave bytes
    // empty and end in a 404.
    if (!folders_.site.empty() && IsSiteName(name)) bytes = ReadWhole(folders_.site / name, kLargestSiteFile);
    if (!bytes) {
      if (name == "index.html") return Refuse(res, 404, "This server has no web page to serve.");
      return Refuse(res, 404, "No such page.");
    }
    res.status = 200;
    // no-cache lets a browser keep the file but makes it ask the server before using it again, so
    // a new page is not hidden by an old copy.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(*bytes, SiteType(name));
  }

  // Runs a handler; the database's failures become one line.
  template <typename F>
  static httplib::Server::Handler Guarded(std::shared_ptr<Routes> routes, F f) {
    // The handler holds the shared_ptr, so the Routes object lives as long as a handler that uses
    // it. Only StoreError is caught here; other exceptions go on to the server's exception
    // handler.
    return [routes, f](const httplib::Request& req, httplib::Response& res) {
      try {
        (routes.get()->*f)(req, res);
      } catch (const StoreError& e) {
        // A refusal carries no table version, whatever the method had set before the failure.
        res.headers.erase("X-Version");
        // Data that cannot be written is answered as a passing trouble, with 503 and a Retry-After
        // of 5 seconds. Other failures are a plain 500 whose reason goes to stderr only.
        if (e.CannotWrite()) {
          std::fprintf(stderr, "readsprint-server: cannot store %s %s: %s\n", req.method.c_str(),
                       req.path.substr(0, 120).c_str(), e.what());
          std::fflush(stderr);
          res.set_header("Retry-After", "5");
          Refuse(res, 503, "The class's data cannot be stored now: " + FirstPart(e.what()) + "; try again later.");
        } else {
          std::fprintf(stderr, "readsprint-server: %s\n", e.what());
          std::fflush(stderr);
          Refuse(res, 500, "The server's database fails.");
        }
      }
    };
  }

 private:
  // "the server's disk is full (database or disk is full)" -> "the server's disk is full"
  static std::string FirstPart(const std::string& what) { return what.substr(0, what.find(" (")); }

  ClassStore& store_;
  WrongCodeBrake& brake_;
  ServedFolders folders_;
  bool trustProxy_;
};

// Serves the error handler, for answers that have a status but no body of their own.
std::string ErrorLine(int status) {
  switch (status) {
    case 400: return "The request cannot be read.";
    case 404: return "No such page.";
    case 405: return "This method is not allowed here.";
    case 413: return "The request is too large.";
    case 414: return "The address is too long.";
    case 416: return "The range cannot be served.";
    case 431: return "The request's headers are too large.";
    default: return status >= 500 ? "The server failed." : "The request is refused.";
  }
}

}  // namespace

std::string ClientAddress(const httplib::Request& req, bool trustProxy) {
  const std::size_t headers = req.get_header_value_count("X-Forwarded-For");
  if (!trustProxy || headers == 0) return req.remote_addr;
  // The proxy appends the address it was reached from: the last entry.
  const std::string forwarded = req.get_header_value("X-Forwarded-For", headers - 1);
  const std::size_t comma = forwarded.rfind(',');
  std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
  last.erase(0, last.find_first_not_of(" \t"));
  // "a, b " has become "b " by now and ends as "b". In an entry of blanks alone nothing is found,
  // npos + 1 wraps to 0 and the whole text is erased.
  last.erase(last.find_last_not_of(" \t") + 1);
  // inet_pton serves as a check only; 16 bytes hold either kind of address, and 45 characters is
  // the longest text an IPv6 address has. An entry with a port or a host name fails both tests, so
  // the connection's address counts.
  unsigned char address[16];
  if (last.size() > 45 || (::inet_pton(AF_INET, last.c_str(), address) != 1 &&
                           ::inet_pton(AF_INET6, last.c_str(), address) != 1))
    return req.remote_addr;
  return last;
}

bool IsRequestId(const std::string& id) {
  if (id.size() < 8 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

void AddClassRoutes(httplib::Server& server, ClassStore& store, WrongCodeBrake& brake, const ServedFolders& folders,
                    bool trustProxy) {
  auto routes = std::make_shared<Routes>(store, brake, folders, trustProxy);
  // A teacher's upload of a phrase bank may be larger; every other body is
  // refused here, before it is read, when it is over the server's limit
  // or of an unknown length.
  server.set_payload_max_length(kLargestUploadRequest);
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/api/", 0) == 0) res.set_header("Cache-Control", "no-store");
    if (!(req.method == "POST" && IsContentUploadPath(req.path))) {
      const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
      const std::string length = req.get_header_value("Content-Length");
      // A length of more than 15 characters counts as too large without being trusted to strtoull.
      // A missing header reads as 0 and passes, as with a GET.
      const bool over = length.size() > 15 || std::strtoull(length.c_str(), nullptr, 10) > kLargestRequest;
      if (chunked || over) {
        // The body is still unread on the connection; closing it keeps those bytes from being
        // taken for the next request.
        res.set_header("Connection", "close");
        Refuse(res, 413, ErrorLine(413));
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/api/server", Routes::Guarded(routes, &Routes::Server));
  server.Get("/api/class/([^/]+)", Routes::Guarded(routes, &Routes::Class));
  server.Get("/api/class/([^/]+)/file/([^/]+)", Routes::Guarded(routes, &Routes::GetFile));
  server.Put("/api/class/([^/]+)/file/([^/]+)", Routes::Guarded(routes, &Routes::PutFile));
  server.Post("/api/class/([^/]+)/log", Routes::Guarded(routes, &Routes::PostLog));
  server.Post("/api/class/([^/]+)/missed", Routes::Guarded(routes, &Routes::PostMissed));
  server.Get("/", [routes](const httplib::Request&, httplib::Response& res) { routes->SiteFile("index.html", res); });
  // The page is the same for every code and the class is not looked up here, so opening a wrong
  // link does not ask the brake; the request to /api/class does.
  server.Get("/c/([^/]+)",
             [routes](const httplib::Request&, httplib::Response& res) { routes->SiteFile("index.html", res); });
  server.Get("/([^/]+)", [routes](const httplib::Request& req, httplib::Response& res) {
    // This pattern fits every address of a single name, so other GET routes of that form must be
    // added before it. Each name that begins with "api" is refused, "/apixyz" too, and is not
    // looked for among the site's files.
    if (req.path.rfind("/api", 0) == 0) return Refuse(res, 404, "No such page.");
    routes->SiteFile(req.matches[1], res);
  });
  // Every other answer that fails: one line saying why.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                   httplib::Response& res) {
    if (req.path.rfind("/api/", 0) == 0) res.set_header("Cache-Control", "no-store");
    // A body is there when a handler has refused with its own line, which must not be replaced by
    // the general one.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    Refuse(res, res.status, ErrorLine(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
      std::fprintf(stderr, "readsprint-server: %s\n", x.what());
    } catch (...) {
    }
    // Headers set before the exception belong to an answer that is no longer sent, so they go
    // before the refusal is written.
    res.headers.clear();
    Refuse(res, 500, "The server failed.");
  });
}

}  // namespace rs
