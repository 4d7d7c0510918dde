#pragma once
// The small interfaces behind which each platform sits. Everything the
// game sees (screen rules, key strings, music strings, the sound queue's
// timing) is built on top of these in Console, once for every platform.
#include <deque>
#include <string>

#include "console/Time.h"

namespace rs {

class TextScreen;

// Shows the text screen. Called when the program is about to wait or read
// keys and the screen has changed since the last call.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  virtual void Present(const TextScreen& screen) = 0;
  // The program is ending: give the terminal back in its normal state.
  virtual void Restore() {}
};

// A moment on the machine's calendar: local date and time of day, and how
// far local time is ahead of UTC.
struct CalendarTime {
  int year = 0, month = 0, day = 0;       // month and day from 1
  int hour = 0, minute = 0, second = 0;
  int utcOffsetMinutes = 0;               // +60 for UTC+01:00
  bool operator==(const CalendarTime&) const = default;
};

// The monotonic clock and the time of day.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() = 0;
  // Blocks until Now() >= deadline (returns at once when it already is).
  virtual void WaitUntil(Time deadline) = 0;
  // Minutes and seconds of the time of day, for the random seed.
  virtual int TimeOfDayMinutes() = 0;
  virtual int TimeOfDaySeconds() = 0;
  // The date and time now, for what the game writes down.
  virtual CalendarTime CalendarNow() = 0;
};

// Raw keys, already decoded into key strings: one character, or the
// character 0 followed by a scan code for keys without a character.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Appends every key that has arrived to `out`; never blocks.
  virtual void TakeKeys(std::deque<std::string>& out) = 0;
  // Blocks until a key has arrived or the clock reaches `deadline`
  // (kForever: no deadline). True when a key is there to take.
  virtual bool WaitForKey(Time deadline) = 0;
  // True once the break key was seen since the last call (it drops the
  // sound queue); the key itself comes through TakeKeys as code 3.
  virtual bool TakeBreak() { return false; }
  // The program has taken one key out of the queue.
  virtual void KeyTaken() {}
};

// One request of the sound queue: a tone, or a silence when frequency is 0.
struct SoundRequest {
  int frequency = 0;   // hertz; 0 for silence
  int units = 0;       // length in 1/32 clock ticks
  bool foreground = false;
  Time start = 0;      // when it starts sounding, by the queue's timing
  Time end = 0;
  Time requested = 0;  // when the program made the request
};

// Plays sound requests. The queue (SoundQueue) decides when each request
// starts and when a call has to wait; the player only makes the sound.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Play(const SoundRequest& request) = 0;
  // Waits until every request handed over so far has sounded (to within
  // the device's own latency); `modelEnd` is when the queue's timing says
  // they end. The default follows the clock alone.
  virtual void WaitUntilSounded(Clock& clock, Time modelEnd) { clock.WaitUntil(modelEnd); }
  // Drops everything queued and falls silent at once.
  virtual void StopAll() {}
};

// Makes no sound; the queue's timing alone paces foreground sound.
class SilentPlayer : public SoundPlayer {
 public:
  void Play(const SoundRequest&) override {}
};

}  // namespace rs
