/*
 * Sends one request through a client made for it and dropped afterwards. Whatever the server
 * answers, error statuses included, comes back as status, body and version. When no answer came,
 * or an exception was thrown, the status is 0 and the error holds a sentence with the reason, so a
 * caller has one failure to test for.
 */
#include "classroom/NativeTransport.h"

#include <httplib.h>

namespace rs {

namespace {

// Why a request got no answer, in words for the player and the IT person.
std::string Reason(httplib::Error error) {
  // The 2 and 5 seconds named here repeat the timeouts set in Send; change them together.
  switch (error) {
    case httplib::Error::Connection:
      return "no connection: the server is not running there, or the network is down";
    case httplib::Error::ConnectionTimeout:
      return "no connection within 2 seconds";
    case httplib::Error::Read:
      return "the answer did not come within 5 seconds, or broke off";
    case httplib::Error::Write:
      return "the request could not be sent whole";
    case httplib::Error::SSLConnection:
      return "the TLS connection failed";
    case httplib::Error::SSLServerVerification:
      return "the server's TLS certificate could not be verified";
    default:
      return httplib::to_string(error);
  }
}

}  // namespace

NativeTransport::NativeTransport(const ClassAddress& address) : address_(address) {}
NativeTransport::~NativeTransport() = default;

HttpAnswer NativeTransport::Send(const std::string& method, const std::string& path, const HttpHeaders& headers,
                                 const std::string& body) {
  HttpAnswer answer;
  try {
    httplib::Client client(address_.Server());
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    client.set_write_timeout(5, 0);
    client.set_keep_alive(false);
    httplib::Headers sent;
    for (const auto& [name, value] : headers) sent.emplace(name, value);
    const char* type = "application/octet-stream";
    // A method other than GET, PUT or POST goes out as DELETE, and a GET leaves out the body.
    httplib::Result result = method == "GET"    ? client.Get(path, sent)
                             : method == "PUT"  ? client.Put(path, sent, body, type)
                             : method == "POST" ? client.Post(path, sent, body, type)
                                                : client.Delete(path, sent, body, type);
    // No result means no HTTP answer; a 404 or 500 goes on below as a status.
    if (!result) {
      answer.error = "the class server " + address_.Server() + " cannot be reached (" + Reason(result.error()) + ")";
      return answer;
    }
    answer.status = result->status;
    answer.body = result->body;
    answer.version = result->get_header_value("X-Version");
  } catch (const std::exception& e) {
    // The exception may come after the status was filled in, and 0 is what marks a missing answer.
    answer.status = 0;
    answer.error = std::string("the class server cannot be reached (") + e.what() + ")";
  }
  return answer;
}

}  // namespace rs
