#include "console/SoundQueue.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace rs {

int SoundQueue::NoteFrequency(int note) {
  return static_cast<int>(std::lround(440.0 * std::pow(2.0, (note - 34) / 12.0)));
}

int SoundQueue::NoteUnits(int tempo, int n) {
  if (tempo < 1) tempo = 1;
  if (n < 1) n = 1;
  return 139776 / (tempo * n);
}

void SoundQueue::Prune(Time now) {
  while (!pendingEnds_.empty() && pendingEnds_.front() <= now) pendingEnds_.pop_front();
}

void SoundQueue::Submit(int frequency, int units) {
  if (units < 1) return;
  Time before = clock_.Now();
  Prune(before);
  if (foreground_) {
    // Wait until every earlier request has sounded to its end.
    if (tailEnd_ > before) player_.WaitUntilSounded(clock_, tailEnd_);
  } else {
    while (pendingEnds_.size() >= kCapacity) {
      clock_.WaitUntil(pendingEnds_.front());
      Prune(clock_.Now());
    }
  }
  Time now = clock_.Now();
  waited_ += now - before;
  Prune(now);
  SoundRequest request;
  request.frequency = frequency;
  request.units = units;
  request.foreground = foreground_;
  request.requested = now;
  request.start = std::max(now, tailEnd_);
  request.end = request.start + UnitsToNanos(units);
  tailEnd_ = request.end;
  pendingEnds_.push_back(request.end);
  player_.Play(request);
}

void SoundQueue::Tone(int frequency, float ticks) {
  int units = static_cast<int>(std::lround(ticks * 32.0f));
  if (units < 1) return;
  Submit(std::max(frequency, 37), units);
}

void SoundQueue::StopAll() {
  player_.StopAll();
  pendingEnds_.clear();
  tailEnd_ = clock_.Now();
}

namespace {

// Reads a decimal number at `pos`; `fallback` when there is none.
int ReadNumber(std::string_view s, std::size_t& pos, int fallback) {
  if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return fallback;
  long value = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    value = std::min(value * 10 + (s[pos] - '0'), 100000L);
    ++pos;
  }
  return static_cast<int>(value);
}

}  // namespace

void SoundQueue::PlayMusic(std::string_view music) {
  auto playNote = [&](int frequency, int units) {
    if (frequency <= 0) {
      Submit(0, units);
      return;
    }
    if (legato_) {
      Submit(frequency, units);
    } else if (staccato_) {
      Submit(frequency, std::max(1, 3 * units / 4));
      Submit(0, units / 4);
    } else {
      Submit(frequency, std::max(1, 7 * units / 8));
      Submit(0, units / 8);
    }
  };
  std::size_t pos = 0;
  while (pos < music.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(music[pos++])));
    switch (c) {
      case 'M': {
        if (pos >= music.size()) break;
        char m = static_cast<char>(std::toupper(static_cast<unsigned char>(music[pos++])));
        if (m == 'B') foreground_ = false;
        if (m == 'F') foreground_ = true;
        if (m == 'S') staccato_ = true, legato_ = false;
        if (m == 'N') staccato_ = false, legato_ = false;
        if (m == 'L') staccato_ = false, legato_ = true;
        break;
      }
      case 'L': length_ = std::clamp(ReadNumber(music, pos, length_), 1, 64); break;
      case 'T': tempo_ = std::clamp(ReadNumber(music, pos, tempo_), 32, 255); break;
      case 'O': octave_ = std::clamp(ReadNumber(music, pos, octave_), 0, 6); break;
      case '>': octave_ = std::min(octave_ + 1, 6); break;
      case '<': octave_ = std::max(octave_ - 1, 0); break;
      case 'N': {
        int note = ReadNumber(music, pos, 0);
        int units = NoteUnits(tempo_, length_);
        playNote(note == 0 ? 0 : NoteFrequency(note), units);
        break;
      }
      case 'P': {
        int n = ReadNumber(music, pos, length_);
        Submit(0, NoteUnits(tempo_, n));
        break;
      }
      default:
        break;  // blanks and commands the game never plays
    }
  }
}

}  // namespace rs
