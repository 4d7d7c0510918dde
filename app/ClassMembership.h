#pragma once
// The class this computer plays into, when it plays into a class server's
// folder: joined with --class http://HOST:PORT/c/CODE and remembered in
// ${XDG_CONFIG_HOME:-~/.config}/readsprint/class (one line, the address),
// so that the desktop's launcher plays into the class from then on;
// --class none forgets it. The device's copy of the class's files and what
// waits to be sent are kept in ${XDG_STATE_HOME:-~/.local/state}/readsprint/
// class-CODE, which is the game's play folder while it plays in the class.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/Transport.h"

namespace rs {

// Why the class cannot be played into: the one-line report, and the exit
// status (2: the address or the code is wrong; 1: the server cannot be
// reached or refuses).
class ClassError : public std::runtime_error {
 public:
  ClassError(const std::string& what, int status) : std::runtime_error(what), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

class ClassSession {
 public:
  explicit ClassSession(const ClassAddress& address);
  ~ClassSession();
  ClassSession(const ClassSession&) = delete;
  ClassSession& operator=(const ClassSession&) = delete;

  const ClassAddress& Address() const { return address_; }
  ClassClient& Client() { return client_; }
  const std::string& Folder() const { return folder_; }
  // Sends what waits every little while, in the background, until the
  // session ends.
  void KeepSending();

 private:
  ClassAddress address_;
  std::string folder_;
  std::unique_ptr<Transport> transport_;  // the network part's, loaded for the class
  ClassClient client_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread sender_;
};

// The file that remembers the class.
std::string ClassConfigFile();
// The address remembered, "" when none.
std::string RememberedClass();

// What --class asks (`asked`: the address, or "none"; nullptr without the
// option) and the class remembered decide the class played into: nullptr
// when none. A new address is joined (its code checked with the server and
// its files fetched) before it is remembered; a remembered class whose
// server cannot be reached is played into with the files kept on this
// computer. `notice`: what to tell on standard error. Throws ClassError.
std::unique_ptr<ClassSession> OpenClass(const char* asked, std::string& notice);

}  // namespace rs
