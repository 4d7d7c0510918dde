// Times the round's display and choice phases on the real clock, drawing
// through the terminal front end into a pseudo-terminal of the benchmark's
// own, with the silent sound player. For each step count it prints the
// measured length over the specified one, the CPU time the game used per
// second of wall time, and the bytes sent to the terminal per bar change.
//
//   build/bench/round_timing [words-per-minute ...]
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "console/Console.h"
#include "console/GameClock.h"
#include "console/NcursesTerminal.h"
#include "console/SystemClock.h"
#include "game/Round.h"
#include "shell/Frame.h"
#include "shell/Game.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One group whose every sentence is 60 characters: 10 words.
void Bank(rs::GameState& s) {
  s.PlayerName = "ANN";
  s.GroupCount = 1;
  s.GroupStart[0] = 1;
  s.NounCount[0] = 3;
  s.VerbCount[0] = 3;
  s.PrepCount[0] = 3;
  const char* phrases[] = {"ANN", "BOB", "SUE", "READS A BIG PICTURE BOOK", "PAINTS A BIG RED KITE OK",
                           "SINGS A LONG HAPPY SONGS", "IN THE GARDEN BY THE OLD OAKS", "AT THE PARK NEAR THE DUCK POND",
                           "ON THE BUS TO GRANDMA'S HOUSE"};
  for (int i = 0; i < 9; ++i) s.Phrases[i + 1] = phrases[i];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> speeds;
  for (int i = 1; i < argc; ++i) speeds.push_back(std::atoi(argv[i]));
  if (speeds.empty()) speeds = {1000, 240, 60};

  // The report goes to the real standard output; the game draws into a pty.
  FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  int master = -1, slave = -1;
  winsize size{30, 90, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::atomic<long long> bytes{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char buffer[4096];
    while (!stop) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes += n;
    }
  });
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  setenv("LANG", "C.UTF-8", 1);

  {
    rs::SystemClock systemClock;
    rs::GameClock clock(systemClock);
    rs::NcursesTerminal terminal(clock);
    clock.SetEventWaiter(&terminal);
    rs::SilentPlayer player;
    rs::Console console(terminal, terminal, clock, player);
    rs::Game g(console, ".");
    rs::GameState& s = g.st;
    console.SetTextMode();
    console.SetWidth(40);
    console.PlayMusic("MB");
    s.BlankLine = std::string(36, ' ');
    Bank(s);
    s.SentenceNumber = 1;
    s.FrameColour = 4;
    rs::DrawFrame(g);
    rs::DrawChoiceGrid(g);
    rs::ShowStatus(g);
    console.Present();
    usleep(200000);

    std::fprintf(report, "%-7s %-8s %8s %10s %10s %9s %12s %14s\n", "phase", "wpm", "steps", "wall s",
                 "spec s", "ratio", "cpu s/s", "bytes/change");
    for (int wpm : speeds) {
      s.Wpm = static_cast<rs::Int16>(wpm);
      for (int phase = 0; phase < 2; ++phase) {
        // The sentence and its look-alikes are all 60 characters.
        for (int slot = 0; slot < 4; ++slot) s.ChoiceWords[slot] = 10.0f;
        const long long bytesBefore = bytes;
        const double cpuBefore = ThreadCpuSeconds();
        const rs::Time start = console.Now();
        if (phase == 0) {
          rs::DisplayPhase(g);
        } else {
          rs::ChoicePhase(g);
        }
        const rs::Time end = console.Now();
        console.Present();
        usleep(50000);  // let the reader catch the last bytes
        const double wall = static_cast<double>(end - start) * 1e-9;
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        const std::int32_t T = s.StepCount;
        const std::int32_t steps = T - rs::FirstStep(T) + 1;
        const double spec = steps * 0.004;
        std::fprintf(report, "%-7s %-8d %8d %10.4f %10.4f %9.5f %12.5f %14.1f\n", phase == 0 ? "display" : "choice",
                     wpm, steps, wall, spec, wall / spec, cpu / wall,
                     static_cast<double>(bytes - bytesBefore) / 33.0);
        std::fflush(report);
      }
    }
    console.Shutdown();
  }
  stop = true;
  // The reader ends when no end of the pty's slave side is left open: the
  // standard input and output that still point at it go to /dev/null
  // first. Only then is the master closed (closing it would not wake a
  // blocked read).
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  close(null);
  close(slave);
  reader.join();
  close(master);
  return 0;
}
