#pragma once
// Requests to the class server from the web page: fetch() to the server
// the page came from, the program sleeping (Asyncify) until the answer.
#include "classroom/Transport.h"

namespace rs {

class WebTransport : public Transport {
 public:
  // A request without a whole answer within this many milliseconds is
  // given up (status 0).
  static constexpr int kTimeoutMs = 5000;

  HttpAnswer Send(const std::string& method, const std::string& path, const HttpHeaders& headers,
                  const std::string& body) override;
};

}  // namespace rs
