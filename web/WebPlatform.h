#pragma once
// The game in a web page, on the browser's own services: the picture of
// the text screen on a canvas, keys from the page's keyboard events, tones
// through Web Audio, the time from performance.now(). The page (index.html)
// holds the JavaScript half; this is the program's half. Waits hand control
// back to the browser (the program is built with Asyncify), so the page
// stays responsive and nothing spins while the game waits.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "console/CursorBlink.h"
#include "console/GameClock.h"
#include "console/PixelScreen.h"
#include "console/Platform.h"
#include "console/SystemClock.h"
#include "console/TextScreen.h"

namespace rs {

// The page's clock: performance.now() (the clock setTimeout runs on);
// waits sleep in the browser's event loop.
class WebClock : public SystemClock {
 public:
  Time Now() override;
  void WaitUntil(Time deadline) override;
};

// The canvas and the keyboard. While the page is hidden (another tab, a
// minimised browser) the game's clock stands still and keys are dropped.
class WebScreen : public ScreenPresenter, public EventKeyboard {
 public:
  explicit WebScreen(GameClock& clock);

  void Present(const TextScreen& screen) override;
  void Restore() override;
  bool TakeBreak() override;
  void WaitForEvents(Time baseDeadline) override;

  const PixelScreen& Picture() const { return picture_; }
  // Run whenever the game is about to wait for a key with no time limit
  // (the play folder is stored then). Every save is followed by such a
  // wait, and a timed phase's quick steps are spared the look at the folder.
  void SetBeforeKeyWait(std::function<void()> task) { beforeKeyWait_ = std::move(task); }
  // Run every `every` while the game waits for a key with no time limit
  // (the main menu, a report), and at once when the browser says it is
  // online again: work that may wait for the network (sending what waits
  // for a class server) never holds up a timed phase.
  void SetIdleTask(std::function<void()> task, Time every);

 private:
  void Pump() override;
  bool Closed() const override { return restored_; }
  void BeforeUntimedWait() override {
    if (beforeKeyWait_) beforeKeyWait_();
  }
  void Draw(const PixelRect& changed);
  void Blink(Time now);
  // Runs the idle task when it is due; true when it ran.
  bool RunIdleTask(Time now);
  bool Blinking() const;

  PixelScreen picture_;
  bool presented_ = false;
  bool restored_ = false;
  bool hidden_ = false;
  CursorBlink blink_;
  std::uint64_t textVersion_ = ~std::uint64_t{0};
  std::function<void()> beforeKeyWait_;
  std::function<void()> idleTask_;
  Time idleEvery_ = 0;
  Time idleNext_ = kForever;
};

// Tones through Web Audio, scheduled on the audio clock one after another.
class WebPlayer : public SoundPlayer {
 public:
  void Play(const SoundRequest& request) override;
  void WaitUntilSounded(Clock& clock, Time modelEnd) override;
  void StopAll() override;
};

// The play folder kept in the browser's IndexedDB (StoredFolder.js): made
// at `folder` and filled from the stored copy (waits for it). Where the
// browser refuses or never finishes a write, the changes stay in memory,
// the page's status line says so, and they are written again later; the
// game goes on meanwhile.
void MountStoredFolder(const char* folder);
// Starts writing the folder's changed files back; does not wait.
void StoreFolderSoon();
// Writes the folder's changed files back and waits: false when the
// browser would not store them.
bool StoreFolderNow();

// Every tab of the game in one browser keeps its own copy of the stored
// folder. A change made under the folder lock therefore starts from the
// stored copy and is stored before the lock is let go: the lock is taken
// across all the browser's tabs of the site (where the browser has such
// locks), and the folder is read in again from IndexedDB under it. The
// lock is let go once the write has ended, stored or not; the game does
// not wait for it.
void LockStoredFolder();
void UnlockStoredFolder();

}  // namespace rs
