#pragma once
// The speaker's queue: tones, silences and music strings, with the timing
// of background and foreground mode, on any clock and any player.
#include <deque>
#include <string_view>

#include "console/Platform.h"

namespace rs {

class SoundQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  SoundQueue(Clock& clock, SoundPlayer& player) : clock_(clock), player_(player) {}

  // A tone of `frequency` hertz lasting `ticks` clock ticks (1/18.2 s),
  // rounded to the nearest 1/32 tick.
  void Tone(int frequency, float ticks);
  // Runs a music string: MB, MF, MS, MN, ML, L n, T n, N n, P n, O n, < >.
  void PlayMusic(std::string_view music);
  // Drops every queued request and falls silent (the break key).
  void StopAll();

  bool Foreground() const { return foreground_; }
  // Total time spent inside the queue waiting for earlier sounds.
  Time WaitedTotal() const { return waited_; }
  // When the last queued request ends, by the queue's timing.
  Time TailEnd() const { return tailEnd_; }

  // Note n (semitones up from the C of octave 0) in hertz, rounded.
  static int NoteFrequency(int note);
  // Length in 1/32 ticks of a 1/n note at tempo t.
  static int NoteUnits(int tempo, int n);

 private:
  void Submit(int frequency, int units);
  void Prune(Time now);

  Clock& clock_;
  SoundPlayer& player_;
  std::deque<Time> pendingEnds_;  // ends of the requests not yet finished
  Time tailEnd_ = 0;
  Time waited_ = 0;
  bool foreground_ = true;
  bool staccato_ = false;
  bool legato_ = false;
  int tempo_ = 120;
  int length_ = 4;
  int octave_ = 4;
};

}  // namespace rs
