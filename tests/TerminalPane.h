#pragma once
// The real program in a real terminal: a pane of a tmux server of its own,
// read as a person sees it, and keys typed into it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace rs {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with its arguments; standard input from /dev/null.
inline Finished RunCommand(const std::vector<std::string>& argv) {
  test::TempFolder io;
  std::string outPath = io.str() + "/out", errPath = io.str() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Finished run;
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = io.Read("out");
  run.err = io.Read("err");
  return run;
}

inline bool HaveTmux() { return RunCommand({"tmux", "-V"}).status == 0; }

inline std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t ch = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra && i + k < s.size(); ++k) ch = (ch << 6) | (s[i + k] & 0x3F);
    out += ch;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

inline bool WaitFor(const std::function<bool()>& done, int seconds = 15) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The program in a pane of a tmux server of its own, started by a script
// that records its pid, its exit status and the terminal modes after it.
class Pane {
 public:
  // The program runs in `folder` with `args`, and `environment` (NAME=value
  // each) added to its environment.
  Pane(const test::TempFolder& folder, int columns, int rows, const std::vector<std::string>& args = {},
       const std::vector<std::string>& environment = {})
      : folder_(folder.path()), socket_("rs-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    std::ofstream script(folder_ / "run.sh");
    script << "cd '" << folder_.string() << "'\n"
           << "export LANG=C.UTF-8 TERM=xterm-256color\n"
           << "unset DISPLAY WAYLAND_DISPLAY\n";  // the game would open a window on a desktop
    for (const std::string& setting : environment) script << "export '" << setting << "'\n";
    script << "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' '" << RS_BINARY << "'";
    for (const std::string& arg : args) script << " '" << arg << "'";
    script << "\n"
           << "echo $? > status.tmp\n"
           << "stty -a > stty\n"
           << "mv status.tmp status\n"
           << "exec sleep 600\n";
    script.close();
    Tmux({"new-session", "-d", "-s", "g", "-x", std::to_string(columns), "-y", std::to_string(rows),
          "sh " + (folder_ / "run.sh").string()});
  }
  ~Pane() { Tmux({"kill-server"}); }

  std::string Tmux(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv).out;
  }
  // The pane's lines as characters.
  std::vector<std::u32string> Lines() const {
    std::istringstream in(Tmux({"capture-pane", "-p", "-t", "g"}));
    std::vector<std::u32string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(FromUtf8(line));
    return lines;
  }
  // The characters at pane line y from column x on (both from 0).
  std::u32string At(int y, int x, std::size_t length) const {
    auto lines = Lines();
    if (y >= static_cast<int>(lines.size())) return U"";
    std::u32string line = lines[y];
    line.resize(std::max(line.size(), static_cast<std::size_t>(x) + length), U' ');
    return line.substr(static_cast<std::size_t>(x), length);
  }
  std::string Show(const std::string& format) const {
    std::string s = Tmux({"display-message", "-p", "-t", "g", format});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  bool Contains(const std::u32string& text) const {
    for (const auto& line : Lines())
      if (line.find(text) != std::u32string::npos) return true;
    return false;
  }
  void Keys(const std::string& key) const { Tmux({"send-keys", "-t", "g", key}); }
  void Resize(int columns, int rows) const {
    Tmux({"resize-window", "-t", "g", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  bool Ended() const { return fs::exists(folder_ / "status"); }
  int Status() const { return std::stoi(Read("status")); }
  int Pid() const { return std::stoi(Read("pid")); }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path folder_;
  std::string socket_;
  static inline int count_ = 0;
};

inline const std::u32string kMenuLines[] = {U"1----EXPLAIN THE KEYBOARD", U"2----GENERAL INSTRUCTIONS",
                                     U"3----START GAME AT BEGINNING", U"4----CONTINUE CURRENT GAME",
                                     U"5----CHANGE CURRENT W.P.M.", U"6----END THE GAME"};

inline bool MenuShown(const Pane& pane) {
  for (const auto& line : kMenuLines)
    if (!pane.Contains(line)) return false;
  return true;
}

// Plays the game on the pane to the menu after its fifteenth sentence, as
// the driver of GameDriver.h does.
bool PlayGameToItsEnd(const Pane& pane, int rightAnswers, int seconds = 300);

}  // namespace rs
