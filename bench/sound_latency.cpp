// Figures of the audio device player: the latency from a Tone call to the
// audio callback that hands its first sample to the device, the pace of the
// foreground count-up against the queue's own timing, and the CPU time per
// second of sound. Uses the default audio device, or SDL's disk driver at
// its real-time pace (writing to /dev/null) when there is none; set
// SDL_AUDIODRIVER to choose.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "window/SdlPlayer.h"
#include "console/SoundQueue.h"
#include "console/SystemClock.h"

#if RS_HAVE_SDL
#include <SDL.h>
#endif

namespace {

using rs::Time;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Ms(Time t) { return static_cast<double>(t) / 1e6; }
double Seconds(Time t) { return static_cast<double>(t) / 1e9; }

// Start times of the audio callbacks, in order.
struct CallbackLog {
  static constexpr std::size_t kMax = 1 << 16;
  std::vector<Time> starts = std::vector<Time>(kMax);
  std::atomic<std::size_t> count{0};
  rs::SystemClock clock;
  void Note() {
    const std::size_t i = count.load(std::memory_order_relaxed);
    if (i < kMax) starts[i] = clock.Now();
    count.store(i + 1, std::memory_order_release);
  }
};

std::unique_ptr<rs::SdlPlayer> OpenPlayer(CallbackLog* log, std::string& driver) {
  rs::SdlPlayerOptions options;
  if (log) options.beforeBuffer = [log] { log->Note(); };
  auto player = rs::SdlPlayer::Open(options);
  if (!player && std::getenv("SDL_AUDIODRIVER") == nullptr) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    player = rs::SdlPlayer::Open(options);
  }
#if RS_HAVE_SDL
  if (player) driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
#endif
  return player;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

void Latency() {
  CallbackLog log;
  std::string driver;
  auto player = OpenPlayer(&log, driver);
  if (!player) {
    std::puts("no audio device and no disk driver: nothing to measure");
    std::exit(1);
  }
  const int buffer = player->BufferSamples();
  std::printf("driver %s, %d Hz, buffer %d samples (%.1f ms)\n", driver.c_str(), rs::SdlPlayer::kSampleRate, buffer,
              1000.0 * buffer / rs::SdlPlayer::kSampleRate);

  rs::SystemClock clock;
  rs::SoundQueue queue(clock, *player);
  queue.PlayMusic("MB");
  clock.WaitUntil(clock.Now() + 200 * rs::kNanosPerMilli);  // let the device settle

  // Each click lands at another point of the device's cycle; the device is
  // idle before each, so the tone starts at its next buffer.
  std::vector<double> latencies;
  unsigned seed = 12345;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    const Time pause = (20 + static_cast<Time>((seed >> 16) % 23)) * rs::kNanosPerMilli;
    clock.WaitUntil(clock.Now() + pause);
    const Time called = clock.Now();
    queue.Tone(2000, 1.0f / 32.0f);
    const double first = player->LastStart();
    const auto callback = static_cast<std::size_t>(first) / static_cast<std::size_t>(buffer);
    clock.WaitUntil(clock.Now() + 40 * rs::kNanosPerMilli);
    if (log.count.load(std::memory_order_acquire) <= callback || callback >= CallbackLog::kMax) continue;
    const double inBuffer = (first - static_cast<double>(callback * static_cast<std::size_t>(buffer))) * 1000.0 /
                            rs::SdlPlayer::kSampleRate;
    latencies.push_back(Ms(log.starts[callback] - called) + inBuffer);
  }
  double sum = 0;
  for (double l : latencies) sum += l;
  std::printf("Tone call to its first sample handed to the device (%zu calls):\n", latencies.size());
  std::printf("  min %.2f ms, median %.2f ms, mean %.2f ms, 95%% %.2f ms, max %.2f ms\n",
              Percentile(latencies, 0.0), Percentile(latencies, 0.5), sum / static_cast<double>(latencies.size()),
              Percentile(latencies, 0.95), Percentile(latencies, 1.0));
  std::puts("  (a sound card adds its own output buffering on top)");
}

void ForegroundPace() {
  std::string driver;
  auto player = OpenPlayer(nullptr, driver);
  if (!player) return;
  rs::SystemClock clock;
  rs::SoundQueue queue(clock, *player);
  clock.WaitUntil(clock.Now() + 100 * rs::kNanosPerMilli);
  // Three blocks of the score's count-up: 3 x (8 + 7 x 46) units of sound.
  const double cpu0 = CpuSeconds();
  const Time t0 = clock.Now();
  for (int block = 0; block < 3; ++block) {
    queue.PlayMusic("MBMSL64T240N4");
    for (int j = 0; j < 7; ++j) queue.PlayMusic("MFMSL64T240N1P15");
  }
  const Time elapsed = clock.Now() - t0;
  const double cpu = CpuSeconds() - cpu0;
  // The device's own pace (a sound card's crystal, or the disk driver's sleeps).
  const double taken0 = static_cast<double>(player->SamplesRendered());
  const Time p0 = clock.Now();
  clock.WaitUntil(p0 + 2'000'000'000LL);
  const double rate = (static_cast<double>(player->SamplesRendered()) - taken0) / Seconds(clock.Now() - p0);
  // The last call returns as its pause starts: 38 units before the end.
  const Time expected = rs::UnitsToNanos(3 * (8 + 7 * 46) - 38);
  const double onDevice = static_cast<double>(expected) * rs::SdlPlayer::kSampleRate / rate;
  std::printf("device pace %.0f samples/s\n", rate);
  std::printf("foreground count-up, 3 blocks: returned after %.1f ms; its last pause starts at %.1f ms by the "
              "queue's timing, %.1f ms at the device's pace (%+.1f ms); CPU %.1f ms\n",
              Ms(elapsed), Ms(expected), onDevice / 1e6, (static_cast<double>(elapsed) - onDevice) / 1e6,
              cpu * 1000.0);
}

void CpuPerSecond() {
  std::string driver;
  auto player = OpenPlayer(nullptr, driver);
  if (!player) return;
  rs::SystemClock clock;
  rs::SoundQueue queue(clock, *player);
  queue.PlayMusic("MB");
  clock.WaitUntil(clock.Now() + 100 * rs::kNanosPerMilli);

  // Idle: the device runs, nothing is queued.
  double cpu0 = CpuSeconds();
  Time t0 = clock.Now();
  clock.WaitUntil(t0 + 2'000'000'000LL);
  const double idle = (CpuSeconds() - cpu0) / Seconds(clock.Now() - t0);

  // Ten seconds of sweeps in the background, queued as the queue allows.
  cpu0 = CpuSeconds();
  t0 = clock.Now();
  int units = 0;
  for (int i = 0; units < 5824; ++i) {
    queue.Tone(327 + 27 * (i % 24), 0.3f);
    units += 10;
  }
  player->WaitUntilSounded(clock, queue.TailEnd());
  clock.WaitUntil(clock.Now() + 50 * rs::kNanosPerMilli);
  const double busy = (CpuSeconds() - cpu0) / Seconds(clock.Now() - t0);
  std::printf("CPU per second (driver at its real pace): device kept open and idle %.4f s, sounding %.4f s\n", idle, busy);
}

// The device as the program opens it: in the background, resting after a
// while with nothing to play. CPU per second at an idle prompt once it
// rests, and the latency of a tone that has to wake it.
void RestAndWake() {
  rs::SdlPlayerOptions options;
  CallbackLog log;
  options.beforeBuffer = [&log] { log.Note(); };
  options.openInBackground = true;
  options.restAfter = 2'000 * rs::kNanosPerMilli;
  rs::SystemClock clock;
  const Time t0 = clock.Now();
  auto player = rs::SdlPlayer::Open(options);
  const Time returned = clock.Now();
  if (!player || !player->WaitOpened()) return;
  std::printf("opening in the background: Open returned after %.2f ms, the device was open after %.1f ms\n",
              Ms(returned - t0), Ms(clock.Now() - t0));
  rs::SoundQueue queue(clock, *player);
  queue.PlayMusic("MB");
  queue.Tone(2000, 1.0f);
  while (player->DeviceOpen()) clock.WaitUntil(clock.Now() + 50 * rs::kNanosPerMilli);
  const double cpu0 = CpuSeconds();
  const Time i0 = clock.Now();
  clock.WaitUntil(i0 + 3'000'000'000LL);
  std::printf("CPU per second at an idle prompt, device resting: %.5f s\n",
              (CpuSeconds() - cpu0) / Seconds(clock.Now() - i0));
  player.reset();

  // Wake-up latency: a tone after each rest (a short rest, to keep the run short).
  options.restAfter = 150 * rs::kNanosPerMilli;
  CallbackLog wakeLog;
  options.beforeBuffer = [&wakeLog] { wakeLog.Note(); };
  player = rs::SdlPlayer::Open(options);
  if (!player || !player->WaitOpened()) return;
  rs::SoundQueue wakeQueue(clock, *player);
  std::vector<double> latencies;
  for (int i = 0; i < 30; ++i) {
    while (player->DeviceOpen()) clock.WaitUntil(clock.Now() + 10 * rs::kNanosPerMilli);
    clock.WaitUntil(clock.Now() + 30 * rs::kNanosPerMilli);
    const std::size_t before = wakeLog.count.load(std::memory_order_acquire);
    const Time called = clock.Now();
    wakeQueue.Tone(2000, 1.0f / 32.0f);
    while (wakeLog.count.load(std::memory_order_acquire) <= before && clock.Now() - called < 2'000'000'000LL)
      clock.WaitUntil(clock.Now() + rs::kNanosPerMilli / 4);
    if (before < CallbackLog::kMax && wakeLog.count.load() > before)
      latencies.push_back(Ms(wakeLog.starts[before] - called));
  }
  if (latencies.empty()) return;
  std::printf("Tone after a rest to its first buffer (%zu wake-ups, %d openings): median %.2f ms, 95%% %.2f ms, "
              "max %.2f ms\n",
              latencies.size(), player->Openings(), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
              Percentile(latencies, 1.0));
}

void RenderCost() {
  // The disk driver with no delay renders as fast as it can: CPU per second
  // of sound for the synthesis and SDL's own work.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  std::string driver;
  auto player = OpenPlayer(nullptr, driver);
  if (!player) return;
  const double cpu0 = CpuSeconds();
  rs::SoundRequest tone;
  int units = 0;
  for (int i = 0; units < 60 * 5824 / 10; ++i) {  // 60 seconds
    tone.frequency = 327 + 27 * (i % 24);
    tone.units = 10;
    units += tone.units;
    player->Play(tone);
  }
  rs::SystemClock clock;
  const double end = player->QueuedEnd();
  while (static_cast<double>(player->SamplesRendered()) < end) clock.WaitUntil(clock.Now() + rs::kNanosPerMilli);
  const double cpu = CpuSeconds() - cpu0;
  std::printf("rendering flat out (disk driver, no delay): %.5f CPU s per second of sound\n",
              cpu / (static_cast<double>(units) / 582.4));
}

}  // namespace

int main() {
  Latency();
  ForegroundPace();
  CpuPerSecond();
  RestAndWake();
  RenderCost();
  return 0;
}
