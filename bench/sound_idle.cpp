// What the program's sound player costs while little or nothing sounds,
// measured from outside the process that plays: a child process opens the
// program's player as the game does, waits at a "menu" (no sound) and then
// plays a round's display phase at the given speed (the time bar's clicks,
// on the real clock). The child tells its whole CPU time (every thread,
// those that ended too, as the kernel counts it) at the start and end of
// each part; the parent reads the time on a processor and the voluntary
// context switches (wake-ups) of each of the child's threads from
// /proc/PID/task/*/, and times the child's leaving, from its last word to
// its exit. Each run is a new process; the figures are min / median / max.
//
//   build/bench/sound_idle [--menu SECONDS] [--wpm N] [--runs N] [--buffer SAMPLES] [--rest MS]
//
// --buffer: the program's player with buffers of that many samples;
// --rest: the program's player closing its device after MS of silence.
//
// SDL_AUDIODRIVER chooses the device as for the game (dummy: a device that
// runs its thread without a sound card).
//
// A peer game with sound runs in the same benchmark, in turns: after each
// run it plays for as long as that run's display phase lasted (stopped
// meanwhile) on the same audio driver, and its audio thread's figures stand
// beside the game's. The peer is LBreakoutHD (Debian's package, SDL2 with
// SDL_mixer, its device open from start to end), at its animated menu on
// SDL's offscreen display; --peer none leaves it out.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrontEnd.h"
#include "window/SdlPlayer.h"
#include "console/Console.h"
#include "console/GameClock.h"
#include "console/SystemClock.h"
#include "game/Round.h"
#include "shell/screen/Game.h"
#include "PeerProgram.h"

namespace {

using bench::ReadThreads;
using bench::ThreadFigures;

void Report(const char* part, const std::map<int, ThreadFigures>& before, const std::map<int, ThreadFigures>& after,
            double processPercent, double seconds) {
  std::printf("%s, %.1f s: %zu threads at the end; the whole process (threads that ended too) %.3f %% of a core\n",
              part, seconds, after.size(), processPercent);
  std::printf("  %-7s %-16s %14s %18s\n", "tid", "name", "cpu % of core", "vol. switches/s");
  for (const auto& [tid, a] : after) {
    const auto b = before.find(tid);
    const long long nanos = a.nanos - (b == before.end() ? 0 : b->second.nanos);
    const long switches = a.switches - (b == before.end() ? 0 : b->second.switches);
    std::printf("  %-7d %-16s %14.3f %18.1f%s\n", tid, a.name.c_str(), 100.0 * static_cast<double>(nanos) / 1e9 / seconds,
                static_cast<double>(switches) / seconds, b == before.end() ? "  (new)" : "");
  }
  std::fflush(stdout);
}

// What the child says at each mark: the letter and the CPU time of the
// whole process so far (every thread, those that ended too), which the
// kernel counts to the microsecond.
struct Word {
  char mark = 0;
  long long cpuMicros = 0;
};

long long ProcessCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000LL +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The child: the program's player, a menu's wait and a display phase, and
// the program's own way of leaving.
[[noreturn]] void Child(int toParent, int fromParent, double menuSeconds, int wpm, int buffer, int restMillis) {
  auto say = [&](char c) {
    Word word{c, ProcessCpuMicros()};
    char answer = 0;
    if (write(toParent, &word, sizeof word) != sizeof word || read(fromParent, &answer, 1) != 1) std::_Exit(3);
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
  std::unique_ptr<rs::SoundPlayer> player;
  if (buffer <= 0 && restMillis < 0) {
    player = rs::OpenSoundPlayer();
  } else {
    // The program's player with buffers of another length, or resting
    // after another while.
    rs::SdlPlayerOptions options = rs::GameSoundOptions();
    if (buffer > 0) options.bufferSamples = buffer;
    if (restMillis >= 0) options.restAfter = restMillis * rs::kNanosPerMilli;
    player = rs::SdlPlayer::Open(options);
    if (!player) player = std::make_unique<rs::SilentPlayer>();
  }
  rs::Console console(screen, keys, clock, *player);
  rs::Game g(console, ".");
  rs::GameState& s = g.st;
  console.SetTextMode();
  console.SetWidth(40);
  console.PlayMusic("MB");
  // The menu: the player opened, nothing sounds (the first seconds are
  // left out: the device's opening and rest).
  console.WaitUntil(console.Now() + 5000 * rs::kNanosPerMilli);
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
  say('q');  // from here on: leaving, as the program leaves
  rs::LeaveProgram(0);
}

struct RunFigures {
  double menuPercent = 0;
  double phasePercent = 0;
  double phaseAudioWakes = 0;  // voluntary switches a second of the threads the player started
  double phaseAudioPercent = 0;  // the same threads' time on a processor
  double phaseSeconds = 0;
  double leaveMillis = 0;
};

// One run in a child process; the threads' table printed when `verbose`.
bool Run(double menuSeconds, int wpm, int buffer, int restMillis, bool verbose, RunFigures& out) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) {
    std::perror("sound_idle: pipe");
    return false;
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("sound_idle: fork");
    return false;
  }
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    Child(up[1], down[0], menuSeconds, wpm, buffer, restMillis);
  }
  close(up[1]);
  close(down[0]);
  using Steady = std::chrono::steady_clock;
  std::map<int, ThreadFigures> mark;
  long long markCpu = 0;
  Steady::time_point markTime;
  Word word;
  Steady::time_point leaving{};
  while (read(up[0], &word, sizeof word) == sizeof word) {
    const auto now = Steady::now();
    const auto figures = ReadThreads(pid);
    const double seconds = std::chrono::duration<double>(now - markTime).count();
    const double percent = 100.0 * static_cast<double>(word.cpuMicros - markCpu) / 1e6 / seconds;
    if (word.mark == 'M') {
      out.menuPercent = percent;
      if (verbose) Report("menu", mark, figures, percent, seconds);
    }
    if (word.mark == 'D') {
      out.phasePercent = percent;
      // The game's thread is the first; every other one is the sound's.
      long switches = 0;
      long long nanos = 0;
      for (const auto& [tid, f] : figures) {
        if (tid == pid) continue;
        const auto b = mark.find(tid);
        switches += f.switches - (b == mark.end() ? 0 : b->second.switches);
        nanos += f.nanos - (b == mark.end() ? 0 : b->second.nanos);
      }
      out.phaseAudioWakes = static_cast<double>(switches) / seconds;
      out.phaseAudioPercent = 100.0 * static_cast<double>(nanos) / 1e9 / seconds;
      out.phaseSeconds = seconds;
      if (verbose) Report("display phase", mark, figures, percent, seconds);
    }
    mark = figures;
    markCpu = word.cpuMicros;
    markTime = Steady::now();
    if (word.mark == 'q') leaving = Steady::now();
    const char go = 'g';
    if (write(down[1], &go, 1) != 1) break;
  }
  close(up[0]);
  close(down[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  out.leaveMillis = std::chrono::duration<double, std::milli>(Steady::now() - leaving).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "sound_idle: the playing process failed\n");
    return false;
  }
  return true;
}

using bench::MinMedianMax;

}  // namespace

int main(int argc, char** argv) {
  double menuSeconds = 10.0;
  int wpm = 60;
  int runs = 3;
  int buffer = 0;
  int restMillis = -1;
  bool withPeer = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--menu") == 0 && i + 1 < argc) {
      menuSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--wpm") == 0 && i + 1 < argc) {
      wpm = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--buffer") == 0 && i + 1 < argc) {
      buffer = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rest") == 0 && i + 1 < argc) {
      restMillis = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc) {
      withPeer = std::strcmp(argv[++i], "none") != 0;
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: sound_idle [--menu SECONDS] [--wpm N] [--runs N] [--buffer SAMPLES] [--rest MS] "
                           "[--peer breakout|none]\n");
      return 2;
    }
  }
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  std::printf("audio driver: %s; menu %.0f s, display phase at %d wpm, %d runs, buffers of %d samples\n",
              driver ? driver : "(SDL's choice)", menuSeconds, wpm, runs,
              buffer > 0 ? buffer : rs::GameSoundOptions().bufferSamples);
  bench::PeerHome peerHome;
  bench::PeerProgram peer;
  const bool havePeer = withPeer && bench::StartBreakout(peer, peerHome);
  if (havePeer) {
    peer.Pause();
  } else {
    peer.Stop();
    if (withPeer) std::printf("peer lbreakouthd: not installed or did not start; left out\n");
  }
  std::vector<double> menu, phase, wakes, audio, leave, peerWhole, peerAudio, peerWakes;
  for (int run = 0; run < runs; ++run) {
    RunFigures f;
    if (!Run(menuSeconds, wpm, buffer, restMillis, run == runs - 1, f)) return 1;
    menu.push_back(f.menuPercent);
    phase.push_back(f.phasePercent);
    wakes.push_back(f.phaseAudioWakes);
    audio.push_back(f.phaseAudioPercent);
    leave.push_back(f.leaveMillis);
    if (havePeer) {
      // SDL's audio thread is "SDLAudioP" and the device's number.
      const bench::PeerProgram::Turn turn = peer.RunFor(f.phaseSeconds);
      double percent = 0, switches = 0;
      for (const auto& [name, p] : turn.threadPercent) {
        if (name.rfind("SDLAudio", 0) != 0) continue;
        percent += p;
        switches += turn.threadSwitches.at(name);
      }
      peerWhole.push_back(turn.cpuPercent);
      peerAudio.push_back(percent);
      peerWakes.push_back(switches);
    }
  }
  std::printf("\nmin / median / max of %d runs (the whole process, every thread):\n", runs);
  std::printf("  menu, %% of a core:                     %s\n", MinMedianMax(menu, "%.3f").c_str());
  std::printf("  display phase, %% of a core:            %s\n", MinMedianMax(phase, "%.3f").c_str());
  std::printf("  display phase, sound threads' wakes/s: %s\n", MinMedianMax(wakes, "%.1f").c_str());
  std::printf("  display phase, sound threads' %% of a core: %s\n", MinMedianMax(audio, "%.3f").c_str());
  std::printf("  leaving, ms from the last word to exit: %s\n", MinMedianMax(leave, "%.2f").c_str());
  if (havePeer) {
    std::printf("the peer, lbreakouthd at its menu, as long as each run's display phase:\n");
    std::printf("  whole process, %% of a core:            %s\n", MinMedianMax(peerWhole, "%.3f").c_str());
    std::printf("  its audio thread, %% of a core:         %s\n", MinMedianMax(peerAudio, "%.3f").c_str());
    std::printf("  its audio thread's wakes/s:            %s\n", MinMedianMax(peerWakes, "%.1f").c_str());
  }
  return 0;
}
