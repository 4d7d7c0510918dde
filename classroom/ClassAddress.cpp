/*
 * Splits the text of a class address into scheme, host, port and class code, and puts such parts
 * together again. ReadClassAddress works from the front: the scheme, then host and port up to the
 * first slash, then the path. The first rule broken sets `why` and ends the reading; on success
 * `why` stays as it was.
 */
#include "classroom/ClassAddress.h"

#include "classroom/ClassCode.h"

namespace rs {

std::string ClassAddress::Server() const {
  const bool v6 = host.find(':') != std::string::npos;
  std::string s = tls ? "https://" : "http://";
  s += v6 ? "[" + host + "]" : host;
  if (port != (tls ? 443 : 80)) s += ":" + std::to_string(port);
  return s;
}

std::string ClassAddress::Text() const { return Server() + "/c/" + code; }

std::optional<ClassAddress> ReadClassAddress(std::string_view text, std::string& why) {
  ClassAddress a;
  const auto starts = [&](std::string_view p) { return text.substr(0, p.size()) == p; };
  if (starts("http://")) {
    text.remove_prefix(7);
  } else if (starts("https://")) {
    text.remove_prefix(8);
    a.tls = true;
    a.port = 443;
  } else {
    why = "a class's address starts with http:// or https://";
    return std::nullopt;
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    why = "a class's address ends in /c/ and the class code";
    return std::nullopt;
  }
  std::string_view hostPort = text.substr(0, slash);
  std::string_view path = text.substr(slash);
  if (!hostPort.empty() && hostPort.front() == '[') {
    const std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) {
      why = "the server's address has an unclosed [";
      return std::nullopt;
    }
    a.host = std::string(hostPort.substr(1, close - 1));
    hostPort.remove_prefix(close + 1);
    if (!hostPort.empty() && hostPort.front() != ':') {
      why = "the server's address is not HOST:PORT";
      return std::nullopt;
    }
  } else {
    // Without brackets the first colon ends the host, so a bare "::1" leaves the host empty and is
    // turned down below.
    const std::size_t colon = hostPort.find(':');
    a.host = std::string(hostPort.substr(0, colon));
    hostPort = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
  }
  for (char c : a.host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':';
    if (!ok) {
      why = "the server's name holds a character a host name cannot";
      return std::nullopt;
    }
  }
  if (a.host.empty()) {
    why = "the address names no server";
    return std::nullopt;
  }
  if (!hostPort.empty()) {
    hostPort.remove_prefix(1);  // the ':'
    int port = 0;
    for (char c : hostPort) {
      // Testing the size before the next digit is added keeps `port` from overflowing: "700000"
      // stops at its sixth digit, with 70000 reached. "70000" runs to its end and fails the range
      // test after the loop.
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');
    }
    if (hostPort.empty() || port < 1 || port > 65535) {
      why = "the port is not a number from 1 to 65535";
      return std::nullopt;
    }
    a.port = port;
  }
  if (path.substr(0, 3) != "/c/") {
    why = "a class's address ends in /c/ and the class code";
    return std::nullopt;
  }
  path.remove_prefix(3);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::optional<std::string> code = ReadClassCode(path);
  if (!code) {
    why = "the class code is 8 letters and digits";
    return std::nullopt;
  }
  a.code = *code;
  return a;
}

}  // namespace rs
