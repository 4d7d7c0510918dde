// A program of the same kind as the game, run by a benchmark beside it: a
// terminal game on a pseudo-terminal of its own, or a game in its own
// window (or on SDL's offscreen display). It is started once, given its
// keys, and then let run only in its turns: stopped (SIGSTOP) while the
// game is measured, so that the two never share the processors. Its CPU
// time is read as the kernel counts it for each of its threads.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct ThreadFigures {
  std::string name;
  long long nanos = 0;  // time on a processor (schedstat), in nanoseconds
  long switches = 0;    // voluntary context switches
};

// The figures of every thread of `pid`, by thread id.
inline std::map<int, ThreadFigures> ReadThreads(int pid) {
  std::map<int, ThreadFigures> threads;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return threads;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int tid = std::atoi(entry->d_name);
    ThreadFigures f;
    std::ifstream stat(base + "/" + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name stands in parentheses and may hold spaces.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    f.name = line.substr(open + 1, close - open - 1);
    std::ifstream schedstat(base + "/" + entry->d_name + "/schedstat");
    schedstat >> f.nanos;
    std::ifstream status(base + "/" + entry->d_name + "/status");
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) f.switches = std::atol(line.c_str() + 24);
    }
    threads[tid] = f;
  }
  closedir(dir);
  return threads;
}

// "min / median / max" of the values, each in `format`.
inline std::string MinMedianMax(std::vector<double> values, const char* format) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  std::string out;
  char text[64];
  for (double v : {values.front(), median, values.back()}) {
    std::snprintf(text, sizeof text, format, v);
    out += (out.empty() ? "" : " / ") + std::string(text);
  }
  return out;
}

class PeerProgram {
 public:
  struct Turn {
    double cpuPercent = 0;    // every thread, % of a core
    double switchesPerSecond = 0;
    std::map<std::string, double> threadPercent;  // by thread name, summed
    std::map<std::string, double> threadSwitches;  // by thread name, a second
  };

  // Starts `argv` with `env` added to the environment ("NAME=value"); on a
  // pseudo-terminal of `columns` x `rows` when `terminal` (a process of the
  // benchmark's reads and drops its output, so that the benchmark's own
  // threads do not), else as it is. False when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool terminal,
             int columns = 80, int rows = 30) {
    int pidPipe[2], keyPipe[2];
    if (pipe(pidPipe) != 0 || pipe(keyPipe) != 0) return false;
    std::fflush(nullptr);
    keeper_ = fork();
    if (keeper_ < 0) return false;
    if (keeper_ == 0) {
      close(pidPipe[0]);
      close(keyPipe[1]);
      RunKeeper(argv, env, terminal, columns, rows, pidPipe[1], keyPipe[0]);
    }
    close(pidPipe[1]);
    close(keyPipe[0]);
    keys_ = keyPipe[1];
    const bool told = read(pidPipe[0], &pid_, sizeof pid_) == static_cast<ssize_t>(sizeof pid_);
    close(pidPipe[0]);
    return told && pid_ > 0;
  }

  ~PeerProgram() { Stop(); }

  // Typed on its terminal (a terminal program only).
  void Type(const std::string& keys) {
    if (keys_ >= 0 && write(keys_, keys.data(), keys.size()) < 0) std::perror("peer: keys");
  }

  int Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }

  void Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  // Lets it run for `seconds` and tells what it used meanwhile; then it is
  // stopped again.
  Turn RunFor(double seconds) {
    Turn turn;
    const auto before = ReadThreads(pid_);
    const auto start = std::chrono::steady_clock::now();
    Resume();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Pause();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = ReadThreads(pid_);
    long long nanos = 0;
    long switches = 0;
    for (const auto& [tid, a] : after) {
      const auto b = before.find(tid);
      const long long n = a.nanos - (b == before.end() ? 0 : b->second.nanos);
      const long s = a.switches - (b == before.end() ? 0 : b->second.switches);
      nanos += n;
      switches += s;
      turn.threadPercent[a.name] += 100.0 * static_cast<double>(n) / 1e9 / wall;
      turn.threadSwitches[a.name] += static_cast<double>(s) / wall;
    }
    turn.cpuPercent = 100.0 * static_cast<double>(nanos) / 1e9 / wall;
    turn.switchesPerSecond = static_cast<double>(switches) / wall;
    // What the peer's turn set going (its terminal's last output, the
    // kernel's work for its stop) is over before the game's next phase.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return turn;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      kill(pid_, SIGCONT);
      // A program that does not end by itself within a second is killed.
      for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid_, SIGKILL);
      pid_ = -1;
    }
    if (keys_ >= 0) {
      close(keys_);
      keys_ = -1;
    }
    if (keeper_ > 0) {
      int status = 0;
      waitpid(keeper_, &status, 0);
      keeper_ = -1;
    }
  }

 private:
  [[noreturn]] static void RunKeeper(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                     bool terminal, int columns, int rows, int pidOut, int keysIn) {
    int master = -1;
    pid_t child = -1;
    if (terminal) {
      winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
      child = forkpty(&master, nullptr, nullptr, &size);
    } else {
      child = fork();
    }
    if (child == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      if (!terminal) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      std::_Exit(127);
    }
    if (write(pidOut, &child, sizeof child) < 0) std::_Exit(1);
    close(pidOut);
    if (child < 0) std::_Exit(1);
    // The terminal's side: the program's output read and dropped, the
    // benchmark's keys typed; until the program ends or the benchmark closes
    // its end of the keys.
    char buffer[4096];
    pollfd fds[2] = {{keysIn, POLLIN, 0}, {master, POLLIN, 0}};
    const int count = terminal ? 2 : 1;
    for (;;) {
      if (poll(fds, count, -1) < 0) continue;
      if (fds[0].revents != 0) {
        const ssize_t n = read(keysIn, buffer, sizeof buffer);
        if (n <= 0) break;
        if (terminal && write(master, buffer, static_cast<std::size_t>(n)) < 0) break;
      }
      if (terminal && fds[1].revents != 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
    int status = 0;
    kill(child, SIGTERM);
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    std::_Exit(0);
  }

  pid_t keeper_ = -1;
  pid_t pid_ = -1;
  int keys_ = -1;
};

// A private home folder for a peer's settings, removed at the end.
class PeerHome {
 public:
  PeerHome() {
    char pattern[] = "/tmp/readsprint_peer_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~PeerHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  // Writes `text` to `relative` under the home, making its folders.
  bool Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file);
    out << text;
    return static_cast<bool>(out);
  }

 private:
  std::string path_;
};

// nsnake (Debian's package: apt-get install nsnake), an ncurses game that
// plays by a timer: its snake set moving across a board whose edges it
// passes through, so that it plays on without an end.
inline bool StartSnake(PeerProgram& peer, const PeerHome& home) {
  const char* program = "/usr/games/nsnake";
  if (access(program, X_OK) != 0) return false;
  home.Write(".local/share/nsnake/settings.ini",
             "[screen]\ncenter_horizontal=1\ncenter_vertical=1\nborders=1\nfancy_borders=1\nouter_border=1\n"
             "[game]\nrandom_walls=0\nfruits_at_once=1\nteleport=1\nboard_scroll_delay=1000\nstarting_speed=1\n"
             "board_size=2\n");
  if (!peer.Start({program}, {"HOME=" + home.Path(), "TERM=xterm-256color", "LANG=C.UTF-8"}, true, 90, 30))
    return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  peer.Type("\r");  // Arcade Mode
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  peer.Type("\033[C");  // the snake sets off to the right
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return peer.Running();
}

// LBreakoutHD (Debian's package: apt-get install lbreakouthd), an SDL2
// game with SDL_mixer's sound, at its animated main menu. It draws on
// SDL's offscreen display: the same drawing as in a window (through
// OpenGL, in software here), without covering the game's window. Its sound
// goes where SDL_AUDIODRIVER says, as the game's does.
inline bool StartBreakout(PeerProgram& peer, const PeerHome& home) {
  const char* program = "/usr/games/lbreakouthd";
  if (access(program, X_OK) != 0) return false;
  if (!peer.Start({program}, {"HOME=" + home.Path(), "SDL_VIDEODRIVER=offscreen"}, false)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  return peer.Running();
}

}  // namespace bench
