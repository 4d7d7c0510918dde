// What the program's sound player costs while little or nothing sounds,
// measured from outside the process that plays: a child process opens the
// program's player as the game does, waits at a "menu" (no sound) and then
// plays a round's display phase at the given speed (the time bar's clicks,
// on the real clock); the parent reads the CPU time (utime + stime) and the
// voluntary context switches of each of the child's threads from
// /proc/PID/task/*/ at the start and end of each part, and times the
// child's leaving, from its last word to its exit.
//
//   build/bench/sound_idle [--menu SECONDS] [--wpm N]
//
// SDL_AUDIODRIVER chooses the device as for the game (dummy: a device that
// runs its thread without a sound card).
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/FrontEnd.h"
#include "console/Console.h"
#include "console/GameClock.h"
#include "console/SystemClock.h"
#include "game/Round.h"
#include "shell/screen/Game.h"

namespace {

struct ThreadFigures {
  std::string name;
  long ticks = 0;      // utime + stime, in clock ticks
  long switches = 0;   // voluntary context switches
};

// utime + stime of the whole process `pid`, threads that ended included.
long ProcessTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < 11 && rest >> field; ++i) {
  }
  long utime = 0, stime = 0;
  rest >> utime >> stime;
  return utime + stime;
}

// The figures of every thread of `pid`, by thread id.
std::map<int, ThreadFigures> ReadThreads(int pid) {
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
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    // Fields from the state on: utime and stime are the 12th and 13th.
    for (int i = 0; i < 11 && rest >> field; ++i) {
    }
    long utime = 0, stime = 0;
    rest >> utime >> stime;
    f.ticks = utime + stime;
    std::ifstream status(base + "/" + entry->d_name + "/status");
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) f.switches = std::atol(line.c_str() + 24);
    }
    threads[tid] = f;
  }
  closedir(dir);
  return threads;
}

void Report(const char* part, const std::map<int, ThreadFigures>& before, const std::map<int, ThreadFigures>& after,
            long processTicks, double seconds) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("%s, %.1f s: %zu threads at the end; the whole process (threads that ended too) %.3f %% of a core\n",
              part, seconds, after.size(), 100.0 * static_cast<double>(processTicks) / tick / seconds);
  std::printf("  %-7s %-16s %14s %18s\n", "tid", "name", "cpu % of core", "vol. switches/s");
  for (const auto& [tid, a] : after) {
    const auto b = before.find(tid);
    const long ticks = a.ticks - (b == before.end() ? 0 : b->second.ticks);
    const long switches = a.switches - (b == before.end() ? 0 : b->second.switches);
    std::printf("  %-7d %-16s %14.3f %18.1f%s\n", tid, a.name.c_str(), 100.0 * static_cast<double>(ticks) / tick / seconds,
                static_cast<double>(switches) / seconds, b == before.end() ? "  (new)" : "");
  }
  std::fflush(stdout);
}

// The child: the program's player, a menu's wait and a display phase.
int Child(int toParent, int fromParent, double menuSeconds, int wpm) {
  auto say = [&](char c) {
    char answer = 0;
    if (write(toParent, &c, 1) != 1 || read(fromParent, &answer, 1) != 1) std::_Exit(3);
  };
  class NoScreen : public rs::ScreenPresenter {
   public:
    void Present(const rs::TextScreen&) override {}
  } screen;
  class NoKeys : public rs::KeySource {
   public:
    void TakeKeys(std::deque<std::string>&) override {}
    bool WaitForKey(rs::Time) override { return false; }
  } keys;
  rs::SystemClock systemClock;
  rs::GameClock clock(systemClock);
  {
    std::unique_ptr<rs::SoundPlayer> player = rs::OpenSoundPlayer();
    rs::Console console(screen, keys, clock, *player);
    rs::Game g(console, ".");
    rs::GameState& s = g.st;
    console.SetTextMode();
    console.SetWidth(40);
    console.PlayMusic("MB");
    // The menu: the player opened, nothing sounds (the first second is
    // left out: the device's opening and rest).
    console.WaitUntil(console.Now() + 3000 * rs::kNanosPerMilli);
    say('m');
    console.WaitUntil(console.Now() + static_cast<rs::Time>(menuSeconds * 1e9));
    say('M');
    s.Wpm = static_cast<rs::Int16>(wpm);
    s.SentenceNumber = 1;
    s.BlankLine = std::string(36, ' ');
    for (int slot = 0; slot < 4; ++slot) s.ChoiceWords[slot] = 10.0f;
    say('d');
    rs::DisplayPhase(g);
    say('D');
    console.Shutdown();
    say('q');  // from here on: leaving
  }
  std::fflush(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double menuSeconds = 10.0;
  int wpm = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--menu") == 0 && i + 1 < argc) {
      menuSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--wpm") == 0 && i + 1 < argc) {
      wpm = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: sound_idle [--menu SECONDS] [--wpm N]\n");
      return 2;
    }
  }
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) {
    std::perror("sound_idle: pipe");
    return 1;
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("sound_idle: fork");
    return 1;
  }
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    std::_Exit(Child(up[1], down[0], menuSeconds, wpm));
  }
  close(up[1]);
  close(down[0]);
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  std::printf("audio driver: %s; menu %.0f s, display phase at %d wpm\n", driver ? driver : "(SDL's choice)",
              menuSeconds, wpm);
  using Steady = std::chrono::steady_clock;
  std::map<int, ThreadFigures> mark;
  long markTicks = 0;
  Steady::time_point markTime;
  char c = 0;
  Steady::time_point leaving{};
  while (read(up[0], &c, 1) == 1) {
    const auto now = Steady::now();
    const auto figures = ReadThreads(pid);
    const long ticks = ProcessTicks(pid);
    const double seconds = std::chrono::duration<double>(now - markTime).count();
    if (c == 'M') Report("menu", mark, figures, ticks - markTicks, seconds);
    if (c == 'D') Report("display phase", mark, figures, ticks - markTicks, seconds);
    mark = figures;
    markTicks = ticks;
    markTime = Steady::now();
    if (c == 'q') leaving = Steady::now();
    const char go = 'g';
    if (write(down[1], &go, 1) != 1) break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double leave = std::chrono::duration<double, std::milli>(Steady::now() - leaving).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "sound_idle: the playing process failed\n");
    return 1;
  }
  std::printf("leaving: %.1f ms from the last word to the exit\n", leave);
  return 0;
}
