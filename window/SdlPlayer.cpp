#include "window/SdlPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

#if RS_HAVE_SDL
#include <SDL.h>
#include <fcntl.h>
#endif

namespace rs {

namespace {

// How often a foreground wait looks at the device's progress: at most
// every millisecond, at least every 4.
constexpr Time kPollStep = kNanosPerMilli;
constexpr Time kLongestStep = 4 * kNanosPerMilli;
// A device that makes no progress for this long past the queue's own end
// of the sounds no longer holds the program up.
constexpr Time kStallAllowance = 250 * kNanosPerMilli;

// Raised-cosine ramp: 0 at distance 0, 1 from distance `length` on.
double Ramp(double distance, double length) {
  if (distance >= length) return 1.0;
  if (distance <= 0.0) return 0.0;
  return 0.5 * (1.0 - std::cos(std::numbers::pi * distance / length));
}

// Correction that rounds off a step of the wave at phase 0 (polynomial
// band-limited step): the square's edges stay crisp without the harsh
// aliasing of a bare step.
double EdgeCorrection(double phase, double step) {
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - step) {
    const double t = (phase - 1.0) / step;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

#if RS_HAVE_SDL
// ALSA and SDL report a missing device on stderr, which would land on the
// game's screen; opening the device keeps stderr shut meanwhile.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};
#endif

}  // namespace

SdlPlayerOptions GameSoundOptions() {
  SdlPlayerOptions options;
  options.openInBackground = true;
  // Buffers of 2048 samples (46 ms): the device's thread wakes about 21
  // times a second while it is open instead of 86 with 512, and every click
  // sounds the same short while after the bar moves (steadyLatency).
  options.bufferSamples = 2048;
  options.steadyLatency = true;
  // Long enough that the clicks of a slow time bar keep the device open
  // (opening a device for each click costs more than keeping it, and may
  // cost the click its time); once it rests, the audio subsystem ends too,
  // so that no audio thread runs at a menu or a prompt.
  options.restAfter = 2'000 * kNanosPerMilli;
  options.quitAfter = 2'000 * kNanosPerMilli;
  return options;
}

std::unique_ptr<SoundPlayer> OpenSdlPlayer() {
  // No sign of a sound output: the audio subsystem is not started at all
  // (its hot-plug watcher would wake ten times a second for nothing).
  if (!AudioOutputPresent(ThisComputersAudioSigns())) return nullptr;
  return SdlPlayer::Open(GameSoundOptions());
}

SdlPlayer::SdlPlayer(SdlPlayerOptions options) : options_(std::move(options)) {
  buffer_ = std::max(options_.bufferSamples, 16);
}

std::unique_ptr<SdlPlayer> SdlPlayer::Open(SdlPlayerOptions options) {
#if RS_HAVE_SDL
  std::unique_ptr<SdlPlayer> player(new SdlPlayer(std::move(options)));
  if (player->options_.openInBackground) {
    player->wanted_ = true;
  } else {
    if (!player->OpenDevice()) return nullptr;  // the destructor shuts the subsystem
    player->tried_ = true;
  }
  if (player->options_.openInBackground || player->options_.restAfter > 0)
    player->keeper_ = std::thread([p = player.get()] { p->DeviceKeeper(); });
  return player;
#else
  (void)options;
  return nullptr;
#endif
}

bool SdlPlayer::OpenDevice() {
#if RS_HAVE_SDL
  QuietStderr quiet;
  if (!audioInitialised_) {
    // Audio only: the terminal keeps its own handling of signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_AUDIO_DEVICE_APP_NAME
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Read Sprint");
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    std::lock_guard lock(mutex_);
    audioInitialised_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(std::clamp(std::max(options_.bufferSamples, 16), 16, 8192));
  want.callback = &SdlPlayer::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Rate, format and channels are converted by SDL when the device differs;
  // the buffer may change size, and the waits follow the size obtained.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) return false;
  {
    std::lock_guard lock(mutex_);
    device_ = device;
    buffer_ = have.samples;
    ++openings_;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
#else
  return false;
#endif
}

void SdlPlayer::CloseDevice() {
  std::uint32_t device = 0;
  {
    std::lock_guard lock(mutex_);
    std::swap(device, device_);
  }
#if RS_HAVE_SDL
  // Closing stops the device's sound at once.
  if (device != 0) SDL_CloseAudioDevice(device);
#endif
}

void SdlPlayer::QuitAudio() {
  {
    std::lock_guard lock(mutex_);
    if (!audioInitialised_) return;
    audioInitialised_ = false;
  }
#if RS_HAVE_SDL
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

void SdlPlayer::DeviceKeeper() {
  using Steady = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  // When the device's queue ran dry (idle) and when it was closed (resting).
  Steady::time_point idleSince{};
  bool idle = false;
  Steady::time_point closedSince = Steady::now();
  while (!stopping_) {
    if (device_ == 0 && wanted_ && !failed_) {
      lock.unlock();
      const bool ok = OpenDevice();
      // The subsystem's threads are not left running for a device that is
      // not there.
      if (!ok) QuitAudio();
      lock.lock();
      // No device at the first try: the player stays silent for good. A
      // device lost later is tried again at the next request.
      if (!ok && openings_ == 0) failed_ = true;
      if (!ok) segments_.clear();
      wanted_ = false;
      tried_ = true;
      idle = false;
      closedSince = Steady::now();
      opened_.notify_all();
      if (failed_) return;  // nothing more to keep
      continue;
    }
    const auto now = Steady::now();
    if (device_ == 0) {
      // Resting: the subsystem goes too after a while; then nothing but a
      // request or the player's end wakes this thread.
      const auto quit = std::chrono::nanoseconds(options_.quitAfter);
      if (options_.quitAfter <= 0 || !audioInitialised_) {
        keeperWake_.wait(lock);
      } else if (now - closedSince >= quit) {
        lock.unlock();
        QuitAudio();
        lock.lock();
      } else {
        keeperWake_.wait_for(lock, quit - (now - closedSince));
      }
      continue;
    }
    if (options_.restAfter <= 0) {
      keeperWake_.wait(lock);
      continue;
    }
    // Rest once nothing has been left to play for a while. The device is
    // marked closed under the lock, so a request made from now on asks for
    // it again.
    const double left = TailLocked() - static_cast<double>(rendered_);
    const bool nothingToPlay = segments_.empty() && left <= 0;
    if (!nothingToPlay) {
      idle = false;
    } else if (!idle) {
      idle = true;
      idleSince = now;
    }
    // A request that came and sounded while this thread slept starts the
    // rest afresh: the device stays open between a slow bar's clicks.
    if (idle && lastRequest_ > idleSince) idleSince = lastRequest_;
    const auto rest = std::chrono::nanoseconds(options_.restAfter);
    if (idle && now - idleSince >= rest) {
      const std::uint32_t device = std::exchange(device_, 0);
      idle = false;
      lock.unlock();
#if RS_HAVE_SDL
      SDL_CloseAudioDevice(device);
#else
      (void)device;
#endif
      lock.lock();
      closedSince = Steady::now();
      continue;
    }
    // Sleep until the queue's end as the device will reach it (requests
    // made meanwhile only move that end later), or the end of the rest.
    Steady::duration check = rest;
    if (idle) {
      check = rest - (now - idleSince);
    } else {
      const double samples = std::max(left, static_cast<double>(buffer_));
      check = std::chrono::duration_cast<Steady::duration>(
          std::chrono::duration<double>(samples / kSampleRate));
    }
    keeperWake_.wait_for(lock, check);
  }
}

bool SdlPlayer::AudioStarted() const {
  std::lock_guard lock(mutex_);
  return audioInitialised_;
}

bool SdlPlayer::WaitOpened() {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [&] { return tried_; });
  return !failed_;
}

bool SdlPlayer::DeviceOpen() const {
  std::lock_guard lock(mutex_);
  return device_ != 0;
}

int SdlPlayer::Openings() const {
  std::lock_guard lock(mutex_);
  return openings_;
}

SdlPlayer::~SdlPlayer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  keeperWake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  // Closing the device stops its sound at once; queued requests are dropped.
  CloseDevice();
  QuitAudio();
}

void SdlPlayer::AudioCallback(void* self, std::uint8_t* stream, int bytes) {
  auto* player = static_cast<SdlPlayer*>(self);
  if (player->options_.beforeBuffer) player->options_.beforeBuffer();
  player->Fill(reinterpret_cast<std::int16_t*>(stream), bytes / static_cast<int>(sizeof(std::int16_t)));
}

Time SdlPlayer::Now() const {
  if (options_.now) return options_.now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SdlPlayer::Fill(std::int16_t* out, int count) {
  const Time now = options_.steadyLatency ? Now() : 0;
  std::lock_guard lock(mutex_);
  lastFillTime_ = now;
  lastFillStart_ = rendered_;
  // Nothing sounds in this buffer: silence at once.
  while (!segments_.empty() && segments_.front().end <= static_cast<double>(rendered_)) segments_.pop_front();
  if (segments_.empty() || segments_.front().start >= static_cast<double>(rendered_ + count)) {
    std::memset(out, 0, static_cast<std::size_t>(count) * sizeof(std::int16_t));
    rendered_ += count;
    return;
  }
  int i = 0;
  while (i < count) {
    const double n = static_cast<double>(rendered_ + i);
    while (!segments_.empty() && segments_.front().end <= n) segments_.pop_front();
    if (segments_.empty() || segments_.front().start > n) {
      // Silence up to the next sound's first sample (or the buffer's end):
      // only the samples a sound covers are worked out one by one.
      int until = count;
      if (!segments_.empty()) {
        const double start = segments_.front().start;
        until = static_cast<int>(std::clamp(std::ceil(start - static_cast<double>(rendered_)), static_cast<double>(i),
                                            static_cast<double>(count)));
        while (until > i && static_cast<double>(rendered_ + until - 1) >= start) --until;
        while (until < count && static_cast<double>(rendered_ + until) < start) ++until;
      }
      std::memset(out + i, 0, static_cast<std::size_t>(until - i) * sizeof(std::int16_t));
      i = until;
      continue;
    }
    const Segment& s = segments_.front();
    const double x = n - s.start;
    double phase = x * s.cycles;
    phase -= std::floor(phase);
    double half = phase + 0.5;
    half -= std::floor(half);
    // Each tone starts at the rising edge of its high half-wave.
    const double wave = (phase < 0.5 ? 1.0 : -1.0) + EdgeCorrection(phase, s.cycles) - EdgeCorrection(half, s.cycles);
    const double envelope = std::min(Ramp(x, s.attack), Ramp(s.end - n, s.release));
    const double value = kLevel * envelope * wave;
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -32767.0, 32767.0)));
    ++i;
  }
  rendered_ += count;
}

void SdlPlayer::Play(const SoundRequest& request) {
  if (request.units < 1) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (failed_) return;
  lastRequest_ = now;
  if (device_ == 0 && keeper_.joinable() && !wanted_) {
    wanted_ = true;
    keeperWake_.notify_one();
  }
  // The device has played past the end of everything queued: start afresh
  // at the first sample it has not taken yet.
  if (std::ceil(TailLocked()) < static_cast<double>(rendered_)) {
    anchor_ = rendered_;
    if (options_.steadyLatency && lastFillTime_ >= 0) {
      // As far into the next buffer as this call comes after the device
      // asked for the last one: every request then sounds the same time
      // (one buffer's length and the device's own) after it is made.
      const double since = static_cast<double>(Now() - lastFillTime_) * kSampleRate / 1e9;
      anchor_ += static_cast<std::int64_t>(std::clamp(since, 0.0, static_cast<double>(buffer_)));
    }
    unitsSinceAnchor_ = 0;
  }
  const double start = TailLocked();
  unitsSinceAnchor_ += request.units;
  const double end = TailLocked();
  lastStart_ = start;
  if (request.frequency <= 0) return;  // a silence only moves the grid on
  Segment s;
  s.start = start;
  s.end = end;
  // Frequencies the program never asks for are kept where the wave works.
  s.cycles = std::clamp(request.frequency, 20, 16000) / static_cast<double>(kSampleRate);
  s.attack = s.release = std::min(kRampSamples, (end - start) / 4.0);
  segments_.push_back(s);
}

void SdlPlayer::WaitUntilSounded(Clock& clock, Time modelEnd) {
  bool silent = false;
  {
    std::lock_guard lock(mutex_);
    silent = failed_;
  }
  if (silent) {
    clock.WaitUntil(modelEnd);  // no device: the queue's timing alone
    return;
  }
  const Time giveUp = modelEnd > kForever - kStallAllowance ? kForever : modelEnd + kStallAllowance;
  for (;;) {
    double beyond = 0;  // samples the device has to take before we return
    {
      std::lock_guard lock(mutex_);
      // Within one buffer of the end: the device's next buffer holds the end
      // of these requests and the start of the next one.
      beyond = TailLocked() - static_cast<double>(rendered_) - static_cast<double>(buffer_);
    }
    if (beyond <= 0) return;
    const Time now = clock.Now();
    if (now >= giveUp) return;
    // Sleep about as long as the device needs for that, in short steps.
    const auto estimate = static_cast<Time>(beyond * 1e9 / kSampleRate);
    clock.WaitUntil(std::min(giveUp, now + std::clamp(estimate, kPollStep, kLongestStep)));
  }
}

void SdlPlayer::StopAll() {
  std::lock_guard lock(mutex_);
  const double now = static_cast<double>(rendered_);
  double quietFrom = now;
  std::deque<Segment> kept;
  if (!segments_.empty()) {
    Segment s = segments_.front();
    const bool sounding = std::ceil(s.start) < now && s.end > now;
    if (sounding) {
      // Fade the sounding tone out instead of cutting it: no click.
      if (s.end > now + kRampSamples) {
        s.end = now + kRampSamples;
        s.release = kRampSamples;
      }
      kept.push_back(s);
      quietFrom = s.end;
    }
  }
  segments_.swap(kept);
  anchor_ = static_cast<std::int64_t>(std::ceil(quietFrom));
  unitsSinceAnchor_ = 0;
  lastStart_ = static_cast<double>(anchor_);
}

std::int64_t SdlPlayer::SamplesRendered() const {
  std::lock_guard lock(mutex_);
  return rendered_;
}

double SdlPlayer::QueuedEnd() const {
  std::lock_guard lock(mutex_);
  return TailLocked();
}

double SdlPlayer::LastStart() const {
  std::lock_guard lock(mutex_);
  return lastStart_;
}

}  // namespace rs
