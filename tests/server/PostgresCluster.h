#pragma once
// A throw-away PostgreSQL server for the tests: a fresh cluster in a scratch
// folder under /tmp (initdb), its server listening on a Unix socket in that
// folder (and, when asked, on a free port of 127.0.0.1), and a database
// `readsprint` owned by the superuser `readsprint`, reached without a
// password. The destructor ends the server and removes the folder.
//
// PostgreSQL refuses to run as root: a root test process runs initdb,
// postgres and createdb as the user `nobody`, who owns the folder; root
// reaches the socket all the same. Each program is a child of the test
// process that receives SIGINT (the server's fast shutdown) if the thread
// that started it ends, so a test that crashes or is killed leaves no
// server running: build the cluster on a thread that outlives it.
//
//   PostgresCluster pg;                       // socket only
//   ASSERT_TRUE(pg.Running()) << pg.Error();
//   PGconn* c = PQconnectdb(pg.Url().c_str());
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <optional>
#include <vector>

#include "ProcessWait.h"

extern char** environ;

namespace rs::servertest {

class PostgresCluster {
 public:
  enum class Listen { kSocket, kSocketAndTcp };

  explicit PostgresCluster(Listen listen = Listen::kSocket) {
    const std::filesystem::path bin = BinDir();
    if (bin.empty()) {
      error_ = Why();
      return;
    }
    bin_ = bin;
    char name[] = "/tmp/rs-pg-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
      error_ = std::string("cannot make a folder under /tmp: ") + std::strerror(errno);
      return;
    }
    folder_ = name;
    if (::geteuid() == 0) {
      change_user_ = true;
      const passwd* nobody = ::getpwnam("nobody");
      uid_ = nobody != nullptr ? nobody->pw_uid : 65534;
      gid_ = nobody != nullptr ? nobody->pw_gid : 65534;
      if (::chown(name, uid_, gid_) != 0) {
        error_ = folder_.string() + ": cannot give it to the user nobody: " + std::strerror(errno);
        return;
      }
    }
    if (!RunToEnd({(bin_ / "initdb").string(), "-D", DataDir().string(), "-U", kUser, "-E", "UTF8", "--locale=C",
                   "--auth=trust", "-N"},
                  60000, "initdb")) {
      return;
    }
    tcp_ = listen == Listen::kSocketAndTcp;
    // The free port may be taken again before the server binds it: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = tcp_ ? FreePort() : 5432;
      Start();
      if (Running() || !tcp_) break;
    }
    if (!Running()) return;
    if (!RunToEnd({(bin_ / "createdb").string(), "-h", folder_.string(), "-p", std::to_string(port_), "-U", kUser,
                   kDatabase},
                  30000, "createdb")) {
      Stop();
    }
  }

  // Ends the server at once: its data go with the folder, and a fast
  // shutdown's checkpoint would first write them to disk (a second here).
  ~PostgresCluster() {
    if (Running()) Kill(SIGQUIT);
    if (!folder_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
  }

  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Whether PostgreSQL's programs are installed; when not, Why() says what to do.
  static bool Available() { return !BinDir().empty(); }
  static std::string Why() {
    if (Available()) return "";
    return "PostgreSQL's programs initdb, postgres and createdb were found neither in /usr/lib/postgresql/*/bin "
           "nor on PATH: install the Debian package postgresql (scripts/setup.sh does)";
  }

  // Why the cluster did not come up (with the end of its log), or "".
  const std::string& Error() const { return error_; }

  // libpq connection URIs of the database: over the Unix socket, and over
  // TCP when the cluster was made with kSocketAndTcp ("" otherwise).
  std::string Url() const {
    return "postgresql://" + std::string(kUser) + "@/" + kDatabase + "?host=" + folder_.string() +
           "&port=" + std::to_string(port_);
  }
  std::string TcpUrl() const {
    if (!tcp_) return "";
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" + kDatabase;
  }

  const std::filesystem::path& folder() const { return folder_; }
  int port() const { return port_; }
  pid_t pid() const { return Running() ? pid_ : -1; }
  // What the server and the programs before it wrote.
  std::string Log() const { return ReadFile(folder_ / "log"); }

  bool Running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  // Starts the server again on the same folder and port; waits until it
  // takes connections (Error() says why when it does not).
  void Start() {
    if (bin_.empty() || Running()) return;
    error_.clear();
    std::vector<std::string> args = {(bin_ / "postgres").string(),
                                     "-D",
                                     DataDir().string(),
                                     "-c",
                                     "port=" + std::to_string(port_),
                                     "-c",
                                     std::string("listen_addresses=") + (tcp_ ? "127.0.0.1" : ""),
                                     "-c",
                                     "unix_socket_directories=" + folder_.string(),
                                     "-c",
                                     "shared_buffers=32MB",
                                     "-c",
                                     "max_connections=200"};
    pid_ = Launch(args);
    if (pid_ <= 0) {
      error_ = "cannot start postgres";
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (EndsWithin(pid_, 25)) {
        pid_ = -1;
        error_ = "postgres ended while starting: " + LogTail();
        return;
      }
      if (ReadyWith(pid_)) return;
    }
    Kill(SIGQUIT);
    error_ = "postgres did not take connections within 30 s: " + LogTail();
  }

  // Fast shutdown (open connections end), immediate when that takes too
  // long; waits until the server has ended.
  void Stop() {
    if (!Running()) return;
    if (::kill(pid_, SIGINT) == 0 && EndsWithin(pid_, 15000)) {
      pid_ = -1;
      return;
    }
    Kill(SIGQUIT);
  }

  void Restart() {
    Stop();
    Start();
  }

 private:
  static constexpr const char* kUser = "readsprint";
  static constexpr const char* kDatabase = "readsprint";

  // The folder that holds initdb, postgres and createdb: Debian's newest
  // /usr/lib/postgresql/N/bin, or else the one on PATH.
  static std::filesystem::path BinDir() {
    static const std::filesystem::path found = [] {
      auto has_all = [](const std::filesystem::path& dir) {
        for (const char* program : {"initdb", "postgres", "createdb"})
          if (::access((dir / program).c_str(), X_OK) != 0) return false;
        return true;
      };
      std::vector<std::pair<int, std::filesystem::path>> debian;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string version = entry.path().filename().string();
        if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos) continue;
        if (has_all(entry.path() / "bin")) debian.emplace_back(std::stoi(version), entry.path() / "bin");
      }
      if (!debian.empty()) return std::max_element(debian.begin(), debian.end())->second;
      const char* path = std::getenv("PATH");
      std::stringstream dirs(path != nullptr ? path : "");
      std::string dir;
      while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && has_all(dir)) return std::filesystem::path(dir);
      return std::filesystem::path();
    }();
    return found;
  }

  std::filesystem::path DataDir() const { return folder_ / "data"; }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string LogTail() const {
    std::string log = Log();
    if (log.size() > 2000) log = "..." + log.substr(log.size() - 2000);
    return log.empty() ? "(nothing in " + (folder_ / "log").string() + ")" : log;
  }

  // A free TCP port of 127.0.0.1 now.
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }

  // Whether `pid` ends within `ms` (it is then reaped).
  static bool EndsWithin(pid_t pid, int ms) { return WaitFor(pid, ms).has_value(); }

  // Whether the server `pid` has written that it takes connections.
  bool ReadyWith(pid_t pid) const {
    std::ifstream in(DataDir() / "postmaster.pid");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() >= 8 && lines[0] == std::to_string(pid) && lines[7].rfind("ready", 0) == 0;
  }

  // Ends the server at once with `first`, then SIGKILL.
  void Kill(int first) {
    if (pid_ <= 0) return;
    ::kill(pid_, first);
    if (!EndsWithin(pid_, 5000)) {
      ::kill(pid_, SIGKILL);
      EndsWithin(pid_, 5000);
    }
    pid_ = -1;
  }

  // Starts `args` in the cluster's folder as the cluster's user, with its
  // output appended to the log; its process id.
  pid_t Launch(const std::vector<std::string>& args) const {
    // Everything the child needs is made before fork: it only makes calls
    // that are safe there.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      // PGHOST, PGPORT and the like would steer createdb elsewhere.
      if (entry.rfind("PG", 0) == 0 || entry.rfind("LC_ALL=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("LC_ALL=C");
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folder = folder_.string();
    const std::string log = (folder_ / "log").string();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Its own process group: a Ctrl-C typed at the tests reaches the tests,
    // which stop the server themselves.
    ::setpgid(0, 0);
    if (change_user_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
      const char message[] = "PostgresCluster: cannot become the user nobody\n";
      [[maybe_unused]] const ssize_t n = ::write(2, message, sizeof message - 1);
      ::_exit(126);
    }
    // After the change of user, which would clear it.
    ::prctl(PR_SET_PDEATHSIG, SIGINT);
    if (::getppid() != parent) ::_exit(1);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(argv[0], argv.data(), envp.data());
    const char message[] = "PostgresCluster: cannot run the program\n";
    [[maybe_unused]] const ssize_t n = ::write(2, message, sizeof message - 1);
    ::_exit(127);
  }

  // Runs `args` to its end within `ms`; false, with Error() set, when it
  // failed.
  bool RunToEnd(const std::vector<std::string>& args, int ms, const std::string& what) {
    const pid_t pid = Launch(args);
    if (pid <= 0) {
      error_ = "cannot start " + what;
      return false;
    }
    const std::optional<int> ended = WaitFor(pid, ms);
    int status = ended.value_or(0);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      error_ = what + " did not end within " + std::to_string(ms / 1000) + " s: " + LogTail();
      return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error_ = what + " failed: " + LogTail();
      return false;
    }
    return true;
  }

  std::filesystem::path bin_;
  std::filesystem::path folder_;
  bool tcp_ = false;
  int port_ = 0;
  mutable pid_t pid_ = -1;
  bool change_user_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string error_;
};

}  // namespace rs::servertest
