// A whole class playing into one class server at once: the real
// readsprint-server on 127.0.0.1 (a free port, a scratch database), a class
// made with --new-class, then 30 devices (threads), each finishing 100
// games as fast as the server answers: the game's log line and the score's
// ranking into the class's table, both through the game's own class client.
// Every HTTP request is timed.
//
//   class_server [DEVICES [GAMES]]
//
// Prints requests per second and the answer times (p50, p99, the slowest),
// then checks that the log holds every game sent, once, and that each
// grade's table is the top five of every score sent. Exit status 1 when a
// check fails.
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

double Percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
  return sorted[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int devices = argc > 1 ? std::atoi(argv[1]) : 30;
  const int games = argc > 2 ? std::atoi(argv[2]) : 100;
  if (devices < 1 || games < 1) {
    std::fprintf(stderr, "usage: class_server [DEVICES [GAMES]]\n");
    return 2;
  }
  char scratchName[] = "/tmp/rs-class-bench-XXXXXX";
  const fs::path scratch = ::mkdtemp(scratchName);
  const std::string data = (scratch / "data").string();
  int status = 0;
  const std::string made = Output({RS_SERVER_BINARY, "--data", data, "--new-class", "Bench"}, status);
  std::smatch m;
  if (status != 0 || !std::regex_search(made, m, std::regex("Class code: ([0-9A-Z]{8})"))) {
    std::fprintf(stderr, "class_server: --new-class failed\n");
    return 1;
  }
  const std::string code = m[1];

  // The server, its first line read for its port.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    ::dup2(out[1], 1);
    ::execl(RS_SERVER_BINARY, RS_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data", data.c_str(), "--site",
            scratch.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
  ::close(out[0]);
  if (!std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) {
    std::fprintf(stderr, "class_server: the server did not start: %s\n", line.c_str());
    ::kill(server, SIGKILL);
    return 1;
  }
  rs::ClassAddress address;
  address.host = "127.0.0.1";
  address.port = std::stoi(m[1]);
  address.code = code;

  // The table the class starts with, and every score to be sent.
  rs::HighScoreTable expected = rs::HighScoreTable();  // clang 14 crashes on a plain declaration after <regex>
  {
    rs::NativeTransport t(address);
    const rs::HttpAnswer a = t.Send("GET", "/api/class/" + code + "/file/HIGH.DAT", {}, "");
    if (a.status != 200 || rs::ReadHighScoreBytes(a.body, expected)) {
      std::fprintf(stderr, "class_server: no table to start from\n");
      ::kill(server, SIGKILL);
      return 1;
    }
  }
  struct Score {
    int grade;
    std::string name;
    float score;
  };
  std::mt19937 random(12345);
  std::vector<int> values(static_cast<std::size_t>(devices * games));
  std::iota(values.begin(), values.end(), 1);
  std::shuffle(values.begin(), values.end(), random);
  std::vector<Score> scores;
  for (int d = 0; d < devices; ++d)
    for (int g = 0; g < games; ++g)
      scores.push_back({1 + static_cast<int>(random() % 6), "D" + std::to_string(d) + "G" + std::to_string(g),
                        static_cast<float>(values[static_cast<std::size_t>(d * games + g)])});

  // The devices' own folders (their copies of the files, what waits) are
  // on other computers in a school: kept in memory here (/dev/shm), so that
  // their writes do not wait on the server's disk.
  char devicesName[] = "/dev/shm/rs-class-devices-XXXXXX";
  fs::path devicesRoot = scratch;
  if (fs::is_directory("/dev/shm") && ::mkdtemp(devicesName) != nullptr) devicesRoot = devicesName;
  std::vector<std::unique_ptr<TimedTransport>> transports;
  for (int d = 0; d < devices; ++d) transports.push_back(std::make_unique<TimedTransport>(address));
  std::atomic<int> logWaiting{0}, scoresWaiting{0};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int d = 0; d < devices; ++d) {
    threads.emplace_back([&, d] {
      const fs::path folder = devicesRoot / ("device" + std::to_string(d));
      rs::ClassClient client(*transports[static_cast<std::size_t>(d)], code, folder.string());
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
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> times;
  int failed = 0, conflicts = 0;
  for (const auto& t : transports) {
    times.insert(times.end(), t->times.begin(), t->times.end());
    failed += t->failed;
    conflicts += t->conflicts;
  }
  std::sort(times.begin(), times.end());

  // The log and the tables as the server has them now.
  const std::string log = Output({RS_SERVER_BINARY, "--data", data, "--log", code}, status);
  const rs::ProgressLogContents contents = rs::ParseProgressLog(log);
  for (const Score& s : scores) rs::PlaceEntry(expected, s.grade, s.name, s.score);
  rs::HighScoreTable table = rs::HighScoreTable();
  bool tablesRight = false;
  {
    rs::NativeTransport t(address);
    const rs::HttpAnswer a = t.Send("GET", "/api/class/" + code + "/file/HIGH.DAT", {}, "");
    if (a.status == 200 && !rs::ReadHighScoreBytes(a.body, table)) {
      tablesRight = true;
      for (int grade = 1; grade <= rs::kGrades; ++grade)
        if (table.HighName[grade] != expected.HighName[grade] || table.HighScore[grade] != expected.HighScore[grade]) {
          tablesRight = false;
          std::printf("grade %d: the table differs from the top five of the scores sent\n", grade);
        }
    }
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  std::error_code ec;
  if (!std::getenv("RS_BENCH_KEEP")) fs::remove_all(scratch, ec);
  fs::remove_all(devicesRoot, ec);

  const int sent = devices * games;
  const bool logRight = static_cast<int>(contents.games.size()) == sent && contents.skipped.empty();
  std::printf("class_server: %d devices x %d games against one class (server on 127.0.0.1)\n", devices, games);
  std::printf("  requests          %zu in %.2f s: %.0f requests per second\n", times.size(), seconds,
              static_cast<double>(times.size()) / seconds);
  std::printf("  answer times      p50 %.2f ms, p99 %.2f ms, slowest %.2f ms\n", Percentile(times, 0.50),
              Percentile(times, 0.99), times.empty() ? 0.0 : times.back());
  std::printf("  table saves       %d found the table changed and ranked again\n", conflicts);
  std::printf("  no answer or 5xx  %d (games waiting at once: %d, scores waiting at once: %d)\n", failed,
              logWaiting.load(), scoresWaiting.load());
  std::printf("  games in the log  %zu of %d sent: %s\n", contents.games.size(), sent, logRight ? "all, once" : "WRONG");
  std::printf("  grade tables      %s\n",
              tablesRight ? "each the top five of every score sent" : "WRONG: not the top five of the scores sent");
  return logRight && tablesRight ? 0 : 1;
}
