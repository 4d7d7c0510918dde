// Classes playing into class servers at once: the real readsprint-server
// on 127.0.0.1 (free ports) over a scratch database, SQLite or a
// throw-away PostgreSQL cluster that several servers share; classes made
// with --new-class, then devices (threads), each finishing its games as
// fast as the servers answer: the game's log line and the score's ranking
// into its class's table, both through the game's own class client. A
// device plays in class (its number modulo the classes) through server
// (its number modulo the servers). Every HTTP request is timed.
//
//   class_server [DEVICES [GAMES]]
//   class_server [--database sqlite|postgresql] [--servers N] [--devices N]
//                [--games N] [--classes N] [--no-group-commit]
//   class_server --compare [--devices N] [--games N] [--classes N]
//
// Prints requests per second and the answer times (p50, p99, the slowest),
// then checks that each class's log holds every game sent to it, once, and
// that each grade's table is the top five of every score sent. --compare
// runs SQLite with one server, then PostgreSQL with one and with two
// (by default 200 devices in 8 classes, 20 games each) and prints them side
// by side with the ratio of two servers to one. --no-group-commit writes
// each change in a transaction of its own (the server's benchmark hook).
// Exit status 1 when a check fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/NativeTransport.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "results/ProgressLog.h"
#include "tests/server/PostgresCluster.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the program to its end (at most `seconds`); what it wrote on stdout.
std::string Output(const std::vector<std::string>& args, int& status) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

// Every request through it is timed.
class TimedTransport : public rs::Transport {
 public:
  explicit TimedTransport(const rs::ClassAddress& address) : to_(address) {}
  rs::HttpAnswer Send(const std::string& method, const std::string& path, const rs::HttpHeaders& headers,
                      const std::string& body) override {
    const Clock::time_point start = Clock::now();
    rs::HttpAnswer answer = to_.Send(method, path, headers, body);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (answer.status == 0 || answer.status >= 500) ++failed;
    if (answer.status == 409) ++conflicts;
    return answer;
  }
  std::vector<double> times;  // milliseconds
  int failed = 0;
  int conflicts = 0;

 private:
  rs::NativeTransport to_;
};

std::string GameLine(const std::string& name, int grade, int game) {
  rs::GameRecord r;
  r.when = "2026-03-02T09:" + std::string(game % 60 < 10 ? "0" : "") + std::to_string(game % 60) + ":00+01:00";
  r.name = name;
  r.grade = grade;
  r.sentences = 15;
  r.correct = 10 + game % 6;
  r.comprehensionTenths = r.correct * 1000 / r.sentences;
  r.startWpm = 60;
  r.endWpm = 60 + game % 40;
  r.averageWpm = 70;
  r.score = 100.0 + game;
  return rs::ProgressLogLine(r);
}

// The machine's processor time so far, busy and in all (from /proc/stat, in ticks).
struct CpuTicks {
  unsigned long long busy = 0, all = 0;
};
CpuTicks MachineCpu() {
  CpuTicks t;
  std::FILE* f = std::fopen("/proc/stat", "r");
  if (f == nullptr) return t;
  unsigned long long v[8] = {};
  if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                  &v[7]) == 8) {
    for (unsigned long long x : v) t.all += x;
    t.busy = t.all - v[3] - v[4];  // all but idle and waiting for the disk
  }
  std::fclose(f);
  return t;
}

// A process's processor time so far (user and system, in ticks).
unsigned long long ProcessCpu(const std::string& pid) {
  std::FILE* f = std::fopen(("/proc/" + pid + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char line[1024] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  // The fields after the command's name (in parentheses): state, then 10
  // more, then utime and stime.
  const char* p = std::strrchr(line, ')');
  unsigned long long utime = 0, stime = 0;
  if (p == nullptr || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return 0;
  return utime + stime;
}

double Percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
  return sorted[i];
}


struct Config {
  bool postgres = false;
  int servers = 1;
  int devices = 30;
  int games = 100;
  int classes = 1;
  bool groupCommit = true;
};

struct Figures {
  std::size_t requests = 0;
  double seconds = 0;
  double p50 = 0, p99 = 0, slowest = 0;
  int conflicts = 0, failed = 0, logWaiting = 0, scoresWaiting = 0;
  std::size_t stored = 0;
  int sent = 0;
  bool logRight = false, tablesRight = false;
  double cpuBusy = 0;  // of the machine's processors while the devices played, 0 to 1
  double cpuServers = 0, cpuDevices = 0;  // of that, the servers' and the devices' (this program's) share
  double PerSecond() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
};

// A server process; its port read from its first line (0 when it did not start).
struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server StartServer(const std::vector<std::string>& store, const fs::path& site, bool groupCommit) {
  Server s;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return s;
  std::vector<std::string> args = {RS_SERVER_BINARY, "--listen", "127.0.0.1:0", "--site", site.string()};
  args.insert(args.end(), store.begin(), store.end());
  s.pid = ::fork();
  if (s.pid == 0) {
    ::dup2(out[1], 1);
    if (!groupCommit) ::setenv("READSPRINT_SERVER_GROUP_COMMIT", "off", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
  ::close(out[0]);
  std::smatch m;
  if (std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) {
    s.port = std::stoi(m[1]);
  } else {
    std::fprintf(stderr, "class_server: the server did not start: %s\n", line.c_str());
  }
  return s;
}

void StopServer(const Server& s) {
  if (s.pid <= 0) return;
  ::kill(s.pid, SIGTERM);
  ::waitpid(s.pid, nullptr, 0);
}

rs::ClassAddress Address(int port, const std::string& code) {
  rs::ClassAddress address;
  address.host = "127.0.0.1";
  address.port = port;
  address.code = code;
  return address;
}

bool ReadTable(const rs::ClassAddress& address, rs::HighScoreTable& table) {
  rs::NativeTransport t(address);
  const rs::HttpAnswer a = t.Send("GET", "/api/class/" + address.code + "/file/HIGH.DAT", {}, "");
  return a.status == 200 && !rs::ReadHighScoreBytes(a.body, table);
}

// One run: the store made, the classes, the servers, the devices; false
// when something could not be set up.
bool Run(const Config& config, Figures& f) {
  char scratchName[] = "/tmp/rs-class-bench-XXXXXX";
  const fs::path scratch = ::mkdtemp(scratchName);
  std::vector<std::string> store;
  // PostgreSQL on its own throw-away cluster, reached over TCP as a
  // school's servers reach their database.
  std::unique_ptr<rs::servertest::PostgresCluster> cluster;
  if (config.postgres) {
    cluster = std::make_unique<rs::servertest::PostgresCluster>(rs::servertest::PostgresCluster::Listen::kSocketAndTcp);
    if (!cluster->Running()) {
      std::fprintf(stderr, "class_server: no PostgreSQL: %s\n",
                   rs::servertest::PostgresCluster::Available() ? cluster->Error().c_str()
                                                                : rs::servertest::PostgresCluster::Why().c_str());
      return false;
    }
    store = {"--database", cluster->TcpUrl()};
  } else {
    store = {"--data", (scratch / "data").string()};
  }
  const auto withStore = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {RS_SERVER_BINARY};
    args.insert(args.end(), store.begin(), store.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<std::string> codes;
  for (int k = 0; k < config.classes; ++k) {
    int status = 0;
    const std::string made = Output(withStore({"--new-class", "Bench " + std::to_string(k + 1)}), status);
    std::smatch m;
    if (status != 0 || !std::regex_search(made, m, std::regex("Class code: ([0-9A-Z]{8})"))) {
      std::fprintf(stderr, "class_server: --new-class failed\n");
      return false;
    }
    codes.push_back(m[1]);
  }
  std::vector<Server> servers;
  bool started = true;
  for (int i = 0; i < config.servers && started; ++i) {
    servers.push_back(StartServer(store, scratch, config.groupCommit));
    started = servers.back().port != 0;
  }
  const auto end = [&] {
    for (const Server& s : servers) StopServer(s);
    std::error_code ec;
    if (!std::getenv("RS_BENCH_KEEP")) fs::remove_all(scratch, ec);
  };
  if (!started) {
    end();
    return false;
  }

  // The tables the classes start with, and every score to be sent.
  std::vector<rs::HighScoreTable> expected(codes.size());
  for (std::size_t k = 0; k < codes.size(); ++k)
    if (!ReadTable(Address(servers[0].port, codes[k]), expected[k])) {
      std::fprintf(stderr, "class_server: no table to start from\n");
      end();
      return false;
    }
  struct Score {
    int grade;
    std::string name;
    float score;
  };
  const int devices = config.devices, games = config.games;
  std::mt19937 random(12345);
  std::vector<int> values(static_cast<std::size_t>(devices * games));
  std::iota(values.begin(), values.end(), 1);
  std::shuffle(values.begin(), values.end(), random);
  std::vector<Score> scores;
  for (int d = 0; d < devices; ++d)
    for (int g = 0; g < games; ++g)
      scores.push_back({1 + static_cast<int>(random() % 6), "D" + std::to_string(d) + "G" + std::to_string(g),
                        static_cast<float>(values[static_cast<std::size_t>(d * games + g)])});
  const auto classOf = [&](int d) { return static_cast<std::size_t>(d % config.classes); };

  // The devices' own folders (their copies of the files, what waits) are
  // on other computers in a school: kept in memory here (/dev/shm), so that
  // their writes do not wait on the server's disk.
  char devicesName[] = "/dev/shm/rs-class-devices-XXXXXX";
  fs::path devicesRoot = scratch;
  if (fs::is_directory("/dev/shm") && ::mkdtemp(devicesName) != nullptr) devicesRoot = devicesName;
  std::vector<std::unique_ptr<TimedTransport>> transports;
  for (int d = 0; d < devices; ++d)
    transports.push_back(std::make_unique<TimedTransport>(
        Address(servers[static_cast<std::size_t>(d % config.servers)].port, codes[classOf(d)])));
  std::atomic<int> logWaiting{0}, scoresWaiting{0};
  const Clock::time_point start = Clock::now();
  const CpuTicks cpuBefore = MachineCpu();
  const auto serversCpu = [&] {
    unsigned long long t = 0;
    for (const Server& s : servers) t += ProcessCpu(std::to_string(s.pid));
    return t;
  };
  const unsigned long long serversBefore = serversCpu(), devicesBefore = ProcessCpu("self");
  std::vector<std::thread> threads;
  for (int d = 0; d < devices; ++d) {
    threads.emplace_back([&, d] {
      const fs::path folder = devicesRoot / ("device" + std::to_string(d));
      rs::ClassClient client(*transports[static_cast<std::size_t>(d)], codes[classOf(d)], folder.string());
      for (int g = 0; g < games; ++g) {
        const Score& s = scores[static_cast<std::size_t>(d * games + g)];
        if (!client.SendLogLine(GameLine(s.name, s.grade, g))) ++logWaiting;
        rs::HighScoreTable now = rs::HighScoreTable();
        const auto save = client.ChangeTable(
            [&](rs::HighScoreTable& t) { return rs::PlaceEntry(t, s.grade, s.name, s.score) != nullptr; }, now);
        if (save == rs::ClassFolder::Save::kWaiting) {
          // As the game does: the score waits on the device for a later save.
          client.KeepScore(s.grade, s.name, s.score);
          ++scoresWaiting;
        }
      }
      client.SendWaiting();
    });
  }
  for (std::thread& t : threads) t.join();
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const CpuTicks cpuAfter = MachineCpu();
  if (cpuAfter.all > cpuBefore.all && cpuAfter.busy > cpuBefore.busy) {
    const auto all = static_cast<double>(cpuAfter.all - cpuBefore.all);
    f.cpuBusy = static_cast<double>(cpuAfter.busy - cpuBefore.busy) / all;
    f.cpuServers = static_cast<double>(serversCpu() - serversBefore) / all;
    f.cpuDevices = static_cast<double>(ProcessCpu("self") - devicesBefore) / all;
  }

  std::vector<double> times;
  for (const auto& t : transports) {
    times.insert(times.end(), t->times.begin(), t->times.end());
    f.failed += t->failed;
    f.conflicts += t->conflicts;
  }
  std::sort(times.begin(), times.end());
  f.requests = times.size();
  f.p50 = Percentile(times, 0.50);
  f.p99 = Percentile(times, 0.99);
  f.slowest = times.empty() ? 0.0 : times.back();
  f.logWaiting = logWaiting.load();
  f.scoresWaiting = scoresWaiting.load();
  f.sent = devices * games;

  // The logs and the tables as the servers have them now.
  f.logRight = true;
  f.tablesRight = true;
  for (int d = 0; d < devices; ++d)
    for (int g = 0; g < games; ++g) {
      const Score& s = scores[static_cast<std::size_t>(d * games + g)];
      rs::PlaceEntry(expected[classOf(d)], s.grade, s.name, s.score);
    }
  for (std::size_t k = 0; k < codes.size(); ++k) {
    int status = 0;
    const rs::ProgressLogContents contents = rs::ParseProgressLog(Output(withStore({"--log", codes[k]}), status));
    f.stored += contents.games.size();
    int sentHere = 0;
    for (int d = 0; d < devices; ++d) sentHere += classOf(d) == k ? games : 0;
    if (static_cast<int>(contents.games.size()) != sentHere || !contents.skipped.empty()) f.logRight = false;
    rs::HighScoreTable table = rs::HighScoreTable();
    if (!ReadTable(Address(servers[k % servers.size()].port, codes[k]), table)) {
      f.tablesRight = false;
      continue;
    }
    for (int grade = 1; grade <= rs::kGrades; ++grade)
      if (table.HighName[grade] != expected[k].HighName[grade] ||
          table.HighScore[grade] != expected[k].HighScore[grade]) {
        f.tablesRight = false;
        std::printf("class %zu, grade %d: the table differs from the top five of the scores sent\n", k + 1, grade);
      }
  }
  end();
  std::error_code ec;
  fs::remove_all(devicesRoot, ec);
  return true;
}

const char* Name(const Config& c) { return c.postgres ? "PostgreSQL" : "SQLite"; }

void Print(const Config& c, const Figures& f) {
  std::printf("class_server: %d devices x %d games in %d class%s, %d server%s on %s%s (127.0.0.1)\n", c.devices,
              c.games, c.classes, c.classes == 1 ? "" : "es", c.servers, c.servers == 1 ? "" : "s", Name(c),
              c.groupCommit ? "" : ", no group commit");
  std::printf("  requests          %zu in %.2f s: %.0f requests per second\n", f.requests, f.seconds, f.PerSecond());
  std::printf("  answer times      p50 %.2f ms, p99 %.2f ms, slowest %.2f ms\n", f.p50, f.p99, f.slowest);
  std::printf("  processors        %.0f %% of the machine's %u busy: servers %.0f %%, devices %.0f %%, the rest "
              "(the database, the machine) %.0f %%\n",
              100 * f.cpuBusy, std::thread::hardware_concurrency(), 100 * f.cpuServers, 100 * f.cpuDevices,
              100 * (f.cpuBusy - f.cpuServers - f.cpuDevices));
  std::printf("  table saves       %d found the table changed and ranked again\n", f.conflicts);
  std::printf("  no answer or 5xx  %d (games waiting at once: %d, scores waiting at once: %d)\n", f.failed,
              f.logWaiting, f.scoresWaiting);
  std::printf("  games in the logs %zu of %d sent: %s\n", f.stored, f.sent, f.logRight ? "all, once" : "WRONG");
  std::printf("  grade tables      %s\n",
              f.tablesRight ? "each the top five of every score sent" : "WRONG: not the top five of the scores sent");
}

int Usage() {
  std::fprintf(stderr,
               "usage: class_server [DEVICES [GAMES]] [--database sqlite|postgresql] [--servers N] [--devices N]\n"
               "                    [--games N] [--classes N] [--no-group-commit] [--compare]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  bool compare = false, sizeGiven = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto number = [&](int& into) {
      if (i + 1 >= argc) return false;
      into = std::atoi(argv[++i]);
      return into >= 1;
    };
    bool right = true;
    if (a == "--database" && i + 1 < argc) {
      const std::string kind = argv[++i];
      right = kind == "sqlite" || kind == "postgresql";
      config.postgres = kind == "postgresql";
    } else if (a == "--servers") {
      right = number(config.servers);
    } else if (a == "--devices") {
      right = number(config.devices);
      sizeGiven = true;
    } else if (a == "--games") {
      right = number(config.games);
      sizeGiven = true;
    } else if (a == "--classes") {
      right = number(config.classes);
      sizeGiven = true;
    } else if (a == "--no-group-commit") {
      config.groupCommit = false;
    } else if (a == "--compare") {
      compare = true;
    } else if (!a.empty() && a[0] != '-' && positional < 2) {
      (positional == 0 ? config.devices : config.games) = std::atoi(a.c_str());
      right = (positional == 0 ? config.devices : config.games) >= 1;
      ++positional;
      sizeGiven = true;
    } else {
      right = false;
    }
    if (!right) return Usage();
  }
  if (config.servers > 1 && !config.postgres) {
    std::fprintf(stderr, "class_server: SQLite serves one server; several need --database postgresql\n");
    return 2;
  }
  if (!compare) {
    Figures f;
    if (!Run(config, f)) return 1;
    Print(config, f);
    return f.logRight && f.tablesRight ? 0 : 1;
  }

  if (!sizeGiven) {
    config.devices = 200;
    config.classes = 8;
    config.games = 20;
  }
  std::vector<Config> runs(3, config);
  runs[0].postgres = false;
  runs[0].servers = 1;
  runs[1].postgres = true;
  runs[1].servers = 1;
  runs[2].postgres = true;
  runs[2].servers = 2;
  std::vector<Figures> figures(runs.size());
  bool right = true;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!Run(runs[i], figures[i])) return 1;
    Print(runs[i], figures[i]);
    right = right && figures[i].logRight && figures[i].tablesRight;
  }
  std::printf("\n  %-24s %9s %9s %9s %6s %6s\n", "", "req/s", "p50 ms", "p99 ms", "5xx", "CPU %");
  for (std::size_t i = 0; i < runs.size(); ++i)
    std::printf("  %-24s %9.0f %9.1f %9.1f %6d %6.0f\n",
                (std::string(Name(runs[i])) + ", " + std::to_string(runs[i].servers) + " server" +
                 (runs[i].servers == 1 ? "" : "s"))
                    .c_str(),
                figures[i].PerSecond(), figures[i].p50, figures[i].p99, figures[i].failed, 100 * figures[i].cpuBusy);
  std::printf("  PostgreSQL, 2 servers : 1 server = %.2f requests per second\n",
              figures[1].PerSecond() > 0 ? figures[2].PerSecond() / figures[1].PerSecond() : 0.0);
  return right ? 0 : 1;
}
