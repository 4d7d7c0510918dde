#pragma once
// The speaker through the computer's audio device (SDL2's audio subsystem,
// no window): square-wave tones and silences, one after another without
// gaps, each exactly as long as the sound queue's timing says.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "console/AudioOutput.h"
#include "console/Platform.h"

namespace rs {

// The player for the program. The device is opened in the background, so
// the first screen never waits for the sound system, and it rests while
// nothing is to be heard. Where no device can be opened (a server, a muted
// session) the player stays silent and keeps the same timing, as the silent
// player does. Opening prints nothing.
std::unique_ptr<SoundPlayer> OpenSdlPlayer();


struct SdlPlayerOptions {
  int bufferSamples = 512;  // about 11.6 ms at 44 100 Hz
  // Called on the audio thread before each buffer is filled. The tests use
  // it to let the device run one buffer at a time, the benchmark to time
  // the buffers. Empty in the program.
  std::function<void()> beforeBuffer;
  // The device is opened by a thread of the player's own; Open returns at
  // once and requests made meanwhile sound when the device is there.
  bool openInBackground = false;
  // The device is closed after this long with nothing to play, and opened
  // again for the next tone (0: it stays open).
  Time restAfter = 0;
  // With the device closed this long, the audio subsystem is shut as well
  // (its threads end: a sound server's or a hot-plug watcher's), and started
  // again for the next tone (0: it stays up while the player lives).
  Time quitAfter = 0;
  // A request that finds the device run dry starts exactly one buffer after
  // it is made, by the time since the device's last buffer, instead of at
  // the start of the next buffer: its latency is the same for every click,
  // however long the buffers. Off: at the next buffer (the tests' devices
  // step one buffer at a time).
  bool steadyLatency = false;
  // The clock of steadyLatency, in nanoseconds (the steady clock when empty).
  std::function<Time()> now;
};

// The program's settings of the player (what OpenSdlPlayer opens with).
SdlPlayerOptions GameSoundOptions();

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
  // The device is open now (not resting, not yet opened).
  bool DeviceOpen() const;
  // Times the device was opened so far.
  int Openings() const;
  // The audio subsystem is started now.
  bool AudioStarted() const;
  // Waits until the background opening of the device has been tried;
  // false when no device could be opened.
  bool WaitOpened();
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
  // Opens the device (the audio subsystem first, once); false on failure.
  bool OpenDevice();
  void CloseDevice();
  // Shuts the audio subsystem down (its threads end) if it is started.
  void QuitAudio();
  // The thread that opens the device, and closes it while it rests. It
  // sleeps on keeperWake_ until the next thing it has to do: never in
  // steps, so a request or the player's end wakes it at once.
  void DeviceKeeper();
  static void AudioCallback(void* self, std::uint8_t* stream, int bytes);
  void Fill(std::int16_t* out, int count);
  Time Now() const;
  double TailLocked() const { return static_cast<double>(anchor_) + UnitsToSamples(unitsSinceAnchor_); }

  SdlPlayerOptions options_;
  std::uint32_t device_ = 0;  // 0 while closed
  bool audioInitialised_ = false;  // written by one thread at a time, read under mutex_
  int buffer_ = 512;

  // The keeper thread's state, under mutex_.
  std::thread keeper_;
  std::condition_variable keeperWake_;
  std::condition_variable opened_;
  bool wanted_ = false;      // a request waits for the device
  bool tried_ = false;       // the first opening has been tried
  bool failed_ = false;      // no device to be had: silent
  bool stopping_ = false;
  int openings_ = 0;

  mutable std::mutex mutex_;
  std::deque<Segment> segments_;  // tones still to sound, in order
  std::int64_t rendered_ = 0;
  // Request boundaries lie on a grid of whole units from an anchor sample,
  // so that lengths never drift; a new anchor is taken when the device has
  // run out of requests.
  std::int64_t anchor_ = 0;
  std::int64_t unitsSinceAnchor_ = 0;
  double lastStart_ = 0;
  // When the device last asked for a buffer, and the first sample of it
  // (for steadyLatency).
  Time lastFillTime_ = -1;
  // When the last request was made: the device rests only after restAfter
  // from then (and from the end of its sound).
  std::chrono::steady_clock::time_point lastRequest_{};
  std::int64_t lastFillStart_ = 0;
};

}  // namespace rs
