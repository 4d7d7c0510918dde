#pragma once
// The game's own time: the platform's clock with the spans taken out during
// which the child could not see the game (a terminal too small for the
// screen, a minimised window). Timed phases, count-ups and waits all run on
// this time, so they stand still while the screen is hidden and resume
// where they stood when it comes back.
#include <deque>
#include <functional>
#include <string>

#include "console/Platform.h"

namespace rs {

// The back end that knows whether its screen can be seen. While the game
// waits, it handles the platform's events (keys are queued, a resize or a
// minimised window is noticed and reported to the clock).
class EventWaiter {
 public:
  virtual ~EventWaiter() = default;
  // Handles events until the platform clock reaches `baseDeadline`
  // (kForever: no deadline) or until the screen was hidden or shown again;
  // may return earlier (one wait at a time: GameClock's loop calls again),
  // never spins.
  virtual void WaitForEvents(Time baseDeadline) = 0;
};

class GameClock : public Clock {
 public:
  explicit GameClock(Clock& base) : base_(base) {}

  // Game time: stands still while stopped.
  Time Now() override;
  // Waits until game time reaches `deadline`, handling the back end's
  // events meanwhile; a hidden stretch adds to the wait.
  void WaitUntil(Time deadline) override;
  int TimeOfDayMinutes() override { return base_.TimeOfDayMinutes(); }
  int TimeOfDaySeconds() override { return base_.TimeOfDaySeconds(); }
  CalendarTime CalendarNow() override { return base_.CalendarNow(); }

  // The screen has gone out of sight / is back. Repeated calls do nothing.
  void Stop();
  void Start();
  bool Stopped() const { return stopped_; }

  // The platform time at which game time reaches `t`, were the clock to
  // run from now on.
  Time ToBase(Time t);
  Clock& Base() { return base_; }
  // Every hidden stretch so far, in all.
  Time HiddenTotal();

  void SetEventWaiter(EventWaiter* waiter) { waiter_ = waiter; }

  // Handles the back end's events until `ready()` holds or game time
  // reaches `deadline`; true when ready. While the screen is hidden the
  // deadline does not come nearer. This is every back end's wait for a key.
  bool WaitFor(Time deadline, const std::function<bool()>& ready);

 private:
  Clock& base_;
  EventWaiter* waiter_ = nullptr;
  bool stopped_ = false;
  Time stoppedAt_ = 0;  // platform time of the stop
  Time lost_ = 0;       // platform time spent stopped before the current stop
};

// The keyboard of a back end whose platform gives events: the keys they
// gave, queued until the game takes them, and the break key. Every back end
// waits for a key the same way, in GameClock::WaitFor.
//
// Failures: input gone for good ends the program through the back end's
// own way out (a terminal that hangs up; a closed window is Ctrl-C). Any
// other failure of the platform's wait is followed by PauseAfterFailedWait
// and a return to the loop, which tries again: never a spin. A back end
// that has given its platform back (Closed) has no keys to come; its waits
// let time pass.
class EventKeyboard : public KeySource, public EventWaiter {
 public:
  explicit EventKeyboard(GameClock& clock) : clock_(clock) {}

  void TakeKeys(std::deque<std::string>& out) override;
  bool WaitForKey(Time deadline) override;
  bool TakeBreak() override;

 protected:
  // Handles the platform's events that have arrived; never blocks.
  virtual void Pump() = 0;
  // The platform has been given back: no key can come any more.
  virtual bool Closed() const = 0;
  // Called when the game is about to wait for a key without a deadline and
  // none is there.
  virtual void BeforeUntimedWait() {}

  void Push(std::string key) { keys_.push_back(std::move(key)); }
  void NoteBreak() { breakSeen_ = true; }
  // One wait of a closed back end: time passes (a second at most without a
  // deadline).
  void WaitClosed(Time baseDeadline);
  // After the platform's wait failed: a pause of kFailedWaitPause.
  void PauseAfterFailedWait();
  static constexpr Time kFailedWaitPause = 10 * kNanosPerMilli;

  GameClock& clock_;
  std::deque<std::string> keys_;

 private:
  bool breakSeen_ = false;
};

}  // namespace rs
