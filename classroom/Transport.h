#pragma once
// One request to the class server and its answer. Each platform sends it
// its own way (a socket on a computer, fetch in a web page); the class's
// rules are written once on top of it.
#include <string>
#include <utility>
#include <vector>

namespace rs {

struct HttpAnswer {
  int status = 0;            // 0: no answer (the server cannot be reached)
  std::string body;
  std::string version;       // the X-Version header, "" when none
  std::string error;         // why there is no answer, for the player
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `method` `path` (from the server's root: "/api/class/...") with
  // `headers` and `body`; never throws.
  virtual HttpAnswer Send(const std::string& method, const std::string& path, const HttpHeaders& headers,
                          const std::string& body) = 0;
};

}  // namespace rs
