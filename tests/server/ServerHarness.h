#pragma once
// What the class server's tests share: a scratch folder, programs run to
// their end, the real readsprint-server started on a free port of
// 127.0.0.1 (over a data folder or a PostgreSQL database), the shipped
// table and a game's log line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProcessWait.h"
#include "classroom/ClassAddress.h"
#include "classroom/NativeTransport.h"
#include "classroom/Transport.h"
#include "results/ProgressLog.h"

namespace rs::servertest {

namespace fs = std::filesystem;

// A server that refuses a large body answers before it has read it all and
// closes: the client's next write must fail with EPIPE, not end the tests.
inline const bool kBrokenPipesIgnored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/rs-server-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A program run to its end: its status and what it wrote.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

inline Ran RunProgram(const std::vector<std::string>& args) {
  Ran run;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  std::optional<int> status = WaitFor(pid, 5000);
  if (!status) {
    ::kill(pid, SIGKILL);
    status = WaitFor(pid, 5000);
  }
  if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
  return run;
}

// A running readsprint-server.
class ServerProcess {
 public:
  // Starts it on 127.0.0.1, a free port, over the data folder `data`, and
  // waits for its first line.
  ServerProcess(const fs::path& data, const fs::path& site, const fs::path& err, const std::string& fault = "",
                const std::vector<std::string>& more = {})
      : ServerProcess(std::vector<std::string>{"--data", data.string()}, site, err, fault, more) {}
  // Likewise over the database the options `store` name: --data DIR or
  // --database URL.
  ServerProcess(const std::vector<std::string>& store, const fs::path& site, const fs::path& err,
                const std::string& fault = "", const std::vector<std::string>& more = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (e >= 0) ::dup2(e, 2);
      if (fault.empty()) {
        ::unsetenv("READSPRINT_SERVER_FAULT");
      } else {
        ::setenv("READSPRINT_SERVER_FAULT", fault.c_str(), 1);
      }
      std::vector<std::string> args = {RS_SERVER_BINARY, "--listen", "127.0.0.1:0"};
      args.insert(args.end(), store.begin(), store.end());
      args.insert(args.end(), {"--site", site.string()});
      args.insert(args.end(), more.begin(), more.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(RS_SERVER_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&p, 1, 500) <= 0) continue;
      char c[256];
      const ssize_t n = ::read(out[0], c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    first_line_ = line.substr(0, line.find('\n'));
    std::smatch m;
    static const std::regex served(
        R"(^readsprint-server: serving https?://127\.0\.0\.1:(\d+)/ \((data|database) (.*)\)$)");
    if (std::regex_match(first_line_, m, served)) port_ = std::stoi(m[1]);
  }
  ~ServerProcess() { Stop(); }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

  // SIGTERM, and its exit status (-1 when it had to be killed).
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    std::optional<int> status = WaitFor(pid_, 10000);
    if (!status) {
      ::kill(pid_, SIGKILL);
      WaitFor(pid_, 5000);
    }
    pid_ = -1;
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  // Whether it ended by itself (the fault hook's SIGKILL) within a while.
  bool EndedBySigkill() {
    const std::optional<int> status = WaitFor(pid_, 10000);
    if (!status) return false;
    pid_ = -1;
    return WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string first_line_;
};

// The real transport to whichever server runs now: the tests start the
// server again (on another port) under a client that keeps going.
class Relay : public rs::Transport {
 public:
  explicit Relay(std::string code) : code_(std::move(code)) {}
  void To(int port) {
    std::lock_guard lock(mutex_);
    rs::ClassAddress address;
    address.host = "127.0.0.1";
    address.port = port;
    address.code = code_;
    to_ = std::make_unique<rs::NativeTransport>(address);
  }
  rs::HttpAnswer Send(const std::string& method, const std::string& path, const rs::HttpHeaders& headers,
                      const std::string& body) override {
    rs::Transport* to;
    {
      std::lock_guard lock(mutex_);
      to = to_.get();
    }
    return to->Send(method, path, headers, body);
  }

 private:
  std::string code_;
  std::mutex mutex_;
  std::unique_ptr<rs::NativeTransport> to_;
};

inline std::string ShippedTable() { return ReadAll(fs::path(RS_SOURCE_DIR) / "data" / "HIGH.DAT"); }

// A game's log line as the game writes it.
inline std::string GameLine(const std::string& name, int grade, double score) {
  rs::GameRecord r;
  r.when = "2026-03-02T09:15:00+01:00";
  r.name = name;
  r.grade = grade;
  r.sentences = 15;
  r.correct = 12;
  r.comprehensionTenths = 800;
  r.startWpm = 60;
  r.endWpm = 84;
  r.averageWpm = 71;
  r.score = score;
  return rs::ProgressLogLine(r);
}

}  // namespace rs::servertest
