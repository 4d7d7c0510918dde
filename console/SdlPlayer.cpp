#include "console/SdlPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#if RS_HAVE_SDL
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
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

std::unique_ptr<SoundPlayer> OpenSdlPlayer() { return SdlPlayer::Open(); }

SdlPlayer::SdlPlayer(SdlPlayerOptions options) : options_(std::move(options)) {
  buffer_ = std::max(options_.bufferSamples, 16);
}

std::unique_ptr<SdlPlayer> SdlPlayer::Open(SdlPlayerOptions options) {
#if RS_HAVE_SDL
  std::unique_ptr<SdlPlayer> player(new SdlPlayer(std::move(options)));
  QuietStderr quiet;
  // Audio only: the terminal keeps its own handling of signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_AUDIO_DEVICE_APP_NAME
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Read Sprint");
#endif
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  player->audioInitialised_ = true;

  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(std::clamp(player->buffer_, 16, 8192));
  want.callback = &SdlPlayer::AudioCallback;
  want.userdata = player.get();
  SDL_AudioSpec have{};
  // Rate, format and channels are converted by SDL when the device differs;
  // the buffer may change size, and the waits follow the size obtained.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) return nullptr;  // the destructor shuts the subsystem
  player->device_ = device;
  player->buffer_ = have.samples;
  SDL_PauseAudioDevice(device, 0);
  return player;
#else
  (void)options;
  return nullptr;
#endif
}

SdlPlayer::~SdlPlayer() {
#if RS_HAVE_SDL
  // Closing the device stops its sound at once; queued requests are dropped.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (audioInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

void SdlPlayer::AudioCallback(void* self, std::uint8_t* stream, int bytes) {
  auto* player = static_cast<SdlPlayer*>(self);
  if (player->options_.beforeBuffer) player->options_.beforeBuffer();
  player->Fill(reinterpret_cast<std::int16_t*>(stream), bytes / static_cast<int>(sizeof(std::int16_t)));
}

void SdlPlayer::Fill(std::int16_t* out, int count) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) {
    const double n = static_cast<double>(rendered_ + i);
    while (!segments_.empty() && segments_.front().end <= n) segments_.pop_front();
    double value = 0.0;
    if (!segments_.empty() && segments_.front().start <= n) {
      const Segment& s = segments_.front();
      const double x = n - s.start;
      double phase = x * s.cycles;
      phase -= std::floor(phase);
      double half = phase + 0.5;
      half -= std::floor(half);
      // Each tone starts at the rising edge of its high half-wave.
      const double wave =
          (phase < 0.5 ? 1.0 : -1.0) + EdgeCorrection(phase, s.cycles) - EdgeCorrection(half, s.cycles);
      const double envelope = std::min(Ramp(x, s.attack), Ramp(s.end - n, s.release));
      value = kLevel * envelope * wave;
    }
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -32767.0, 32767.0)));
  }
  rendered_ += count;
}

void SdlPlayer::Play(const SoundRequest& request) {
  if (request.units < 1) return;
  std::lock_guard lock(mutex_);
  // The device has played past the end of everything queued: start afresh
  // at the first sample it has not taken yet.
  if (std::ceil(TailLocked()) < static_cast<double>(rendered_)) {
    anchor_ = rendered_;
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
