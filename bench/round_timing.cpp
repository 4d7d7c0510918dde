// Times the round's display and choice phases on the real clock, drawing
// through the terminal front end into a pseudo-terminal of the benchmark's
// own, or (--window) through the window front end on the display named by
// DISPLAY (run it under xvfb-run on a machine without one), with the
// silent sound player or (--sound) the program's own. For each step count it prints the measured length
// over the specified one, and each phase as it reached the screen: from the
// first change of the picture after the phase began to the first after it
// ended (in the window through X DAMAGE events read on a connection of the
// benchmark's own, in the terminal by the arrival of the bytes on the pty;
// the choice phase ends, when nothing is chosen, in the red bar's picture),
// the CPU time the game used per second of wall time, and for the terminal
// the bytes sent per bar change. Then the CPU used while the game waits at
// a prompt with the cursor shown (blinking in the window), and the largest
// resident set size.
//
// A peer game runs in the same benchmark, in turns: after each phase it
// plays for as long as the phase lasted (stopped meanwhile), and its CPU in
// that time stands beside the game's. In the terminal the peer is nsnake
// (its snake moving), beside the window LBreakoutHD (its animated menu,
// with its sound): Debian's packages, left out when not installed.
//
//   build/bench/round_timing [--window] [--sound] [--runs N] [--idle SECONDS]
//                            [--peer snake|breakout|none] [--threads] [words-per-minute ...]
//
// --threads: each phase's CPU time by thread (this program's), too.
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if RS_HAVE_XDAMAGE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#endif

#include "app/FrontEnd.h"
#include "console/Console.h"
#include "console/GameClock.h"
#include "terminal/NcursesTerminal.h"
#include "window/SdlWindow.h"
#include "console/SystemClock.h"
#include "game/Round.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Game.h"
#include "PeerProgram.h"

namespace {

// The game's CPU time: the whole process for the window and with sound;
// for the terminal without sound the game's thread alone. Never the
// thread that stands in for the terminal and reads the pty.
bool gWholeProcess = false;
bool gHaveReaderClock = false;
clockid_t gReaderClock{};
double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double CpuSeconds() {
  if (!gWholeProcess) return Seconds(CLOCK_THREAD_CPUTIME_ID);
  return Seconds(CLOCK_PROCESS_CPUTIME_ID) - (gHaveReaderClock ? Seconds(gReaderClock) : 0.0);
}

double MaxRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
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

// The times (steady clock, ns) at which the screen changed: a window's
// damage reported by the X server, or bytes arriving from the terminal.
class Arrivals {
 public:
  void Note(rs::Time t) {
    std::lock_guard lock(mutex_);
    times_.push_back(t);
  }
  // The first at or after `t`; -1 when none came.
  rs::Time FirstFrom(rs::Time t) {
    std::lock_guard lock(mutex_);
    const auto it = std::lower_bound(times_.begin(), times_.end(), t);
    return it == times_.end() ? -1 : *it;
  }

 private:
  std::mutex mutex_;
  std::vector<rs::Time> times_;
};

rs::Time SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

#if RS_HAVE_XDAMAGE
// Every change of the picture of the display's top-level windows, as the
// X server reports it (X DAMAGE, a raw rectangle each), noted with the
// steady clock's time at its arrival on a thread of its own.
class ScreenWatch {
 public:
  bool Start() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    int error = 0;
    if (!XDamageQueryExtension(display_, &event_, &error)) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
          attributes.c_class == InputOutput)
        XDamageCreate(display_, children[i], XDamageReportRawRectangles);
    }
    if (children != nullptr) XFree(children);
    XSync(display_, False);
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  ~ScreenWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  // The first change at or after `t` (steady clock, ns); -1 when none came.
  rs::Time FirstFrom(rs::Time t) { return changes_.FirstFrom(t); }

 private:
  void Run() {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      if (XPending(display_) == 0) {
        poll(&fd, 1, 50);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      const rs::Time now = SteadyNow();
      if (event.type == event_ + XDamageNotify) changes_.Note(now);
    }
  }

  Display* display_ = nullptr;
  int event_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  Arrivals changes_;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  bool window = false;
  double idleSeconds = 10.0;
  int runs = 3;
  bool sound = false;
  std::string peerName;
  bool threads = false;
  std::vector<int> speeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0) {
      window = true;
    } else if (std::strcmp(argv[i], "--sound") == 0) {
      sound = true;
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--threads") == 0) {
      threads = true;
    } else if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc) {
      peerName = argv[++i];
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
      idleSeconds = std::atof(argv[++i]);
    } else {
      speeds.push_back(std::atoi(argv[i]));
    }
  }
  if (speeds.empty()) speeds = {1000, 240, 60};
  gWholeProcess = window || sound;
  if (peerName.empty()) peerName = window ? "breakout" : "snake";

  // The peer starts before this program has threads of its own.
  bench::PeerHome peerHome;
  bench::PeerProgram peer;
  bool havePeer = false;
  if (peerName == "snake") {
    havePeer = bench::StartSnake(peer, peerHome);
  } else if (peerName == "breakout") {
    havePeer = bench::StartBreakout(peer, peerHome);
  }
  if (havePeer) {
    peer.Pause();
  } else {
    peer.Stop();
    if (peerName != "none") std::printf("peer %s: not installed or did not start; left out\n", peerName.c_str());
  }

  // The report goes to the real standard output; the terminal's game draws
  // into a pty.
  FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  int master = -1, slave = -1;
  std::atomic<long long> bytes{0};
  std::atomic<bool> stop{false};
  Arrivals terminalBytes;  // when the terminal's bytes came
  std::thread reader;
  if (!window) {
    winsize size{30, 90, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      return 1;
    }
    reader = std::thread([&] {
      char buffer[4096];
      while (!stop) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        terminalBytes.Note(SteadyNow());
        bytes += n;
      }
    });
    gHaveReaderClock = pthread_getcpuclockid(reader.native_handle(), &gReaderClock) == 0;
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
  }

  {
    rs::SystemClock systemClock;
    rs::GameClock clock(systemClock);
    std::unique_ptr<rs::NcursesTerminal> terminal;
    std::unique_ptr<rs::SdlWindow> sdlWindow;
    rs::ScreenPresenter* presenter = nullptr;
    rs::KeySource* keys = nullptr;
    if (window) {
      try {
        sdlWindow = std::make_unique<rs::SdlWindow>(clock);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "round_timing: %s\n", e.what());
        return 1;
      }
      clock.SetEventWaiter(sdlWindow.get());
      presenter = sdlWindow.get();
      keys = sdlWindow.get();
      std::fprintf(report, "window: video driver %s, scale %d\n", sdlWindow->Driver().c_str(), sdlWindow->Scale());
    } else {
      terminal = std::make_unique<rs::NcursesTerminal>(clock);
      clock.SetEventWaiter(terminal.get());
      presenter = terminal.get();
      keys = terminal.get();
      std::fprintf(report, "terminal: xterm-256color on a 90x30 pseudo-terminal\n");
    }
    // The program's sound player (SDL_AUDIODRIVER=dummy: a device without a
    // sound card), or none.
    std::unique_ptr<rs::SoundPlayer> player =
        sound ? rs::OpenSoundPlayer() : std::unique_ptr<rs::SoundPlayer>(std::make_unique<rs::SilentPlayer>());
    if (sound) std::fprintf(report, "sound: the program's player\n");
    rs::Console console(*presenter, *keys, clock, *player);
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
    console.WaitUntil(console.Now() + 300 * rs::kNanosPerMilli);  // the window settles
#if RS_HAVE_XDAMAGE
    std::unique_ptr<ScreenWatch> watch;
    if (window) {
      watch = std::make_unique<ScreenWatch>();
      if (!watch->Start()) {
        std::fprintf(report, "no X DAMAGE on this display: the screen's own timing is left out\n");
        watch.reset();
      }
    }
#endif
    // Each phase's ratios, by its name and speed, over the runs.
    std::map<std::string, std::vector<double>> programRatios, screenRatios, gameCpu, peerCpu;

    if (havePeer) std::fprintf(report, "peer: %s, in turns\n", peerName.c_str());
    std::fprintf(report, "%-7s %-8s %8s %10s %10s %9s %12s %14s %14s %10s\n", "phase", "wpm", "steps", "wall s",
                 "target s", "ratio", "cpu s/s", "screen ratio", "bytes/change", "peer %");
    for (int run = 0; run < runs; ++run)
    for (int wpm : speeds) {
      s.Wpm = static_cast<rs::Int16>(wpm);
      for (int phase = 0; phase < 2; ++phase) {
        // The sentence and its look-alikes are all 60 characters.
        for (int slot = 0; slot < 4; ++slot) s.ChoiceWords[slot] = 10.0f;
        if (sound && havePeer) {
          // In a game the sounds before a phase (the last answer's, the
          // menu's) leave the device open; after the peer's turn it has
          // rested. A click wakes it as they do, outside the measured time.
          console.Tone(1000, 0.016f);
          console.WaitUntil(console.Now() + 300 * rs::kNanosPerMilli);
        }
        const long long bytesBefore = bytes;
        const auto threadsBefore = threads ? bench::ReadThreads(getpid()) : std::map<int, bench::ThreadFigures>{};
        const double cpuBefore = CpuSeconds();
        const rs::Time start = console.Now();
        const rs::Time startSeen = systemClock.Now();
        if (phase == 0) {
          rs::DisplayPhase(g);
        } else {
          rs::ChoicePhase(g);
        }
        const rs::Time end = console.Now();
        const rs::Time endSeen = systemClock.Now();
        if (phase == 1) {
          // Nothing chosen: the red bar comes.
          console.MoveCursor(2, 5);
          console.SetColour(12, 0);
          console.PutLine(std::string(31, rs::glyph::kFullBlock));
          console.SetColour(7, 0);
        }
        console.Present();
        const double cpu = CpuSeconds() - cpuBefore;
        usleep(50000);  // let the reader catch the last bytes
        const double wall = static_cast<double>(end - start) * 1e-9;
        const std::int32_t T = s.StepCount;
        const std::int32_t steps = T - rs::FirstStep(T) + 1;
        const double target = steps * 0.004;
        std::fprintf(report, "%-7s %-8d %8d %10.4f %10.4f %9.5f %12.5f", phase == 0 ? "display" : "choice", wpm,
                     steps, wall, target, wall / target, cpu / wall);
        const std::string name = std::string(phase == 0 ? "display" : "choice") + " " + std::to_string(wpm);
        programRatios[name].push_back(wall / target);
        double screen = -1;
#if RS_HAVE_XDAMAGE
        if (watch) {
          const rs::Time first = watch->FirstFrom(startSeen), after = watch->FirstFrom(endSeen);
          if (first >= 0 && after >= 0) screen = static_cast<double>(after - first) * 1e-9 / target;
        }
#endif
        if (!window) {
          // The terminal: from the first bytes of the phase's picture to the
          // first after its end.
          const rs::Time first = terminalBytes.FirstFrom(startSeen), after = terminalBytes.FirstFrom(endSeen);
          if (first >= 0 && after >= 0) screen = static_cast<double>(after - first) * 1e-9 / target;
        }
        if (screen >= 0) screenRatios[name].push_back(screen);
        if (screen >= 0)
          std::fprintf(report, " %14.5f", screen);
        else
          std::fprintf(report, " %14s", "-");
        if (window)
          std::fprintf(report, " %14s", "-");
        else
          std::fprintf(report, " %14.1f", static_cast<double>(bytes - bytesBefore) / 33.0);
        gameCpu[name].push_back(100.0 * cpu / wall);
        if (threads) {
          for (const auto& [tid, a] : bench::ReadThreads(getpid())) {
            const auto b = threadsBefore.find(tid);
            std::fprintf(report, "   [%d %s %.3f ms]", tid, a.name.c_str(),
                         static_cast<double>(a.nanos - (b == threadsBefore.end() ? 0 : b->second.nanos)) / 1e6);
          }
        }
        if (havePeer) {
          const bench::PeerProgram::Turn turn = peer.RunFor(wall);
          peerCpu[name].push_back(turn.cpuPercent);
          std::fprintf(report, " %10.3f\n", turn.cpuPercent);
        } else {
          std::fprintf(report, " %10s\n", "-");
        }
        std::fflush(report);
      }
    }

    // min / median / max over the runs.
    auto summary = [&](const char* what, std::map<std::string, std::vector<double>>& table) {
      if (table.empty()) return;
      std::fprintf(report, "%s over %d runs, min / median / max:\n", what, runs);
      for (auto& [name, values] : table) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        std::fprintf(report, "  %-14s %.5f %.5f %.5f\n", name.c_str(), values.front(), median, values.back());
      }
    };
    summary("measured / specified length by the program's clock", programRatios);
    summary(gWholeProcess ? "CPU, % of a core, the game's whole process" : "CPU, % of a core, the game's thread",
            gameCpu);
    if (havePeer) summary(("CPU, % of a core, the peer (" + peerName + ", every thread) in the same runs").c_str(),
                          peerCpu);
    summary(window ? "measured / specified length on the screen (X DAMAGE)"
                   : "measured / specified length on the terminal (the pty's bytes)",
            screenRatios);

    // A prompt: the cursor shown at the end of a question, nothing typed.
    console.SetColour(7, 0);
    console.MoveCursor(5, 3);
    console.SetCursorVisible(true);
    console.PutText("WHAT IS YOUR FIRST NAME?            ");
    console.MoveCursor(5, 28);
    console.Present();
    const double cpuBefore = CpuSeconds();
    const rs::Time start = console.Now();
    console.WaitForKeyUntil(start + static_cast<rs::Time>(idleSeconds * 1e9));
    const double wall = static_cast<double>(console.Now() - start) * 1e-9;
    std::fprintf(report, "prompt  %.1f s, cursor shown: cpu %.5f s/s (%.3f %% of a core)\n", wall,
                 (CpuSeconds() - cpuBefore) / wall, 100.0 * (CpuSeconds() - cpuBefore) / wall);
    std::fprintf(report, "max RSS %.1f MB\n", MaxRssMegabytes());
    std::fflush(report);
    console.Shutdown();
  }
  if (!window) {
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
  }
  return 0;
}
