#pragma once
// The speaker through the computer's audio device (SDL2's audio subsystem,
// no window): square-wave tones and silences, one after another without
// gaps, each exactly as long as the sound queue's timing says.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "console/Platform.h"

namespace rs {

// The player for the program, or nullptr when no audio device can be
// opened (a server, a muted session): the silent player then keeps the
// same timing. Opening prints nothing.
std::unique_ptr<SoundPlayer> OpenSdlPlayer();

struct SdlPlayerOptions {
  int bufferSamples = 512;  // about 11.6 ms at 44 100 Hz
  // Called on the audio thread before each buffer is filled. The tests use
  // it to let the device run one buffer at a time, the benchmark to time
  // the buffers. Empty in the program.
  std::function<void()> beforeBuffer;
};

class SdlPlayer : public SoundPlayer {
 public:
  static constexpr int kSampleRate = 44100;
  // Peak level of a tone: moderate, for headphones as well as speakers.
  static constexpr double kLevel = 6000.0;
  // Length of the softened start and end of each tone, in samples (1 ms).
  static constexpr double kRampSamples = kSampleRate / 1000.0;

  // nullptr when the audio subsystem or the device cannot be opened.
  static std::unique_ptr<SdlPlayer> Open(SdlPlayerOptions options = {});
  ~SdlPlayer() override;
  SdlPlayer(const SdlPlayer&) = delete;
  SdlPlayer& operator=(const SdlPlayer&) = delete;

  // Queues the request right after the ones before it, or at the device's
  // next buffer when those have all been played.
  void Play(const SoundRequest& request) override;
  // Returns once the requests queued so far lie within one buffer of their
  // end on the device, so the next request follows without a gap. Waits on
  // `clock` in short steps; if the device makes no progress it gives up a
  // while after `modelEnd`.
  void WaitUntilSounded(Clock& clock, Time modelEnd) override;
  // Drops every queued request; a sounding tone fades out within 1 ms.
  void StopAll() override;

  // Samples the audio callback hands the device per call.
  int BufferSamples() const { return buffer_; }
  // Samples handed to the device so far.
  std::int64_t SamplesRendered() const;
  // Sample positions (from the device's first sample) where the requests
  // queued so far end, and where the last one began.
  double QueuedEnd() const;
  double LastStart() const;

  // Length of n units of 1/32 tick in samples: exact, 55125/728 per unit.
  static double UnitsToSamples(std::int64_t units) {
    return static_cast<double>(units) * 55125.0 / 728.0;
  }

 private:
  struct Segment {
    double start = 0;      // fractional sample positions
    double end = 0;
    double cycles = 0;     // wave cycles per sample
    double attack = 0;     // ramp lengths in samples
    double release = 0;
  };

  explicit SdlPlayer(SdlPlayerOptions options);
  static void AudioCallback(void* self, std::uint8_t* stream, int bytes);
  void Fill(std::int16_t* out, int count);
  double TailLocked() const { return static_cast<double>(anchor_) + UnitsToSamples(unitsSinceAnchor_); }

  SdlPlayerOptions options_;
  std::uint32_t device_ = 0;
  bool audioInitialised_ = false;
  int buffer_ = 512;

  mutable std::mutex mutex_;
  std::deque<Segment> segments_;  // tones still to sound, in order
  std::int64_t rendered_ = 0;
  // Request boundaries lie on a grid of whole units from an anchor sample,
  // so that lengths never drift; a new anchor is taken when the device has
  // run out of requests.
  std::int64_t anchor_ = 0;
  std::int64_t unitsSinceAnchor_ = 0;
  double lastStart_ = 0;
};

}  // namespace rs
