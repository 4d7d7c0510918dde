#pragma once
// The console and sound services every screen uses: the text screen, the
// key-string queue, the speaker and the random generator, on whatever
// platform parts it is given (a terminal, or the virtual console of the
// tests).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/NumberForm.h"
#include "console/Platform.h"
#include "console/Random.h"
#include "console/SoundQueue.h"
#include "console/TextScreen.h"

namespace rs {

class Console {
 public:
  Console(ScreenPresenter& presenter, KeySource& keys, Clock& clock, SoundPlayer& player);

  // Screen.
  void SetTextMode();
  void SetWidth(int columns);
  void ClearScreen();
  void SetColour(int foreground, int background);
  void MoveCursor(int row, int column);
  void SetCursorVisible(bool visible);
  void PutText(std::string_view text);
  void PutLine(std::string_view text);
  void PutNumber(std::int16_t value);
  void PutNumber(std::int32_t value);
  void PutNumber(float value);
  void PutFormatted(std::string_view picture, float value);
  int CursorColumn() const { return screen_.CursorColumn(); }

  // Keyboard. PollKey never waits; WaitForKeyString blocks without spinning.
  std::string PollKey();
  std::string WaitForKeyString();
  // Blocks until a key waits or the clock reaches `deadline`; true on a key.
  bool WaitForKeyUntil(Time deadline);
  bool KeyWaiting();

  // Sound.
  void Tone(int frequency, float ticks);
  void PlayMusic(std::string_view music);
  Time SoundWaitedTotal() const { return sound_.WaitedTotal(); }

  // Chance.
  float Random() { return random_.Next(); }
  void SeedRandom();
  void SeedRandomWith(std::uint32_t seed) { random_.Seed(seed); }

  // Time.
  Time Now() { return clock_.Now(); }
  CalendarTime CalendarNow() { return clock_.CalendarNow(); }
  void WaitUntil(Time deadline);

  // Shows what has changed; done before every wait and key read.
  void Present();
  // The program ends: silence and the terminal given back.
  void Shutdown();

  const TextScreen& Screen() const { return screen_; }
  // Told of every text written, with the cursor where it starts (tests).
  void SetWriteWatcher(std::function<void(int row, int column, std::string_view text)> watcher) {
    writeWatcher_ = std::move(watcher);
  }
  SoundQueue& Sound() { return sound_; }

 private:
  void TakeArrivedKeys();
  void Write(std::string_view text);

  ScreenPresenter& presenter_;
  KeySource& keys_;
  Clock& clock_;
  TextScreen screen_;
  SoundQueue sound_;
  RandomGenerator random_;
  std::deque<std::string> keyQueue_;
  std::uint64_t presentedVersion_ = ~0ULL;
  std::function<void(int, int, std::string_view)> writeWatcher_;
};

}  // namespace rs
