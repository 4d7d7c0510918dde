#pragma once
// The address of a class on its server, as a teacher hands it out:
// http://HOST:PORT/c/CODE (https:// with TLS). The port is 80 or 443 when
// not given.
#include <optional>
#include <string>
#include <string_view>

namespace rs {

struct ClassAddress {
  bool tls = false;
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = 80;
  std::string code;  // as ReadClassCode gives it

  // The server's root: http://HOST:PORT
  std::string Server() const;
  // The whole address again: http://HOST:PORT/c/CODE
  std::string Text() const;
};

// The address, or nullopt with `why` when `text` is none.
std::optional<ClassAddress> ReadClassAddress(std::string_view text, std::string& why);

}  // namespace rs
