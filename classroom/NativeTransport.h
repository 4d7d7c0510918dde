#pragma once
// Requests to a class server from this computer, over HTTP or HTTPS
// (cpp-httplib): a connection of its own for each request, 2 seconds to
// connect and 5 to answer.
#include <memory>
#include <string>

#include "classroom/ClassAddress.h"
#include "classroom/Transport.h"

namespace rs {

class NativeTransport : public Transport {
 public:
  explicit NativeTransport(const ClassAddress& address);
  ~NativeTransport() override;
  HttpAnswer Send(const std::string& method, const std::string& path, const HttpHeaders& headers,
                  const std::string& body) override;

 private:
  ClassAddress address_;
};

}  // namespace rs
