#pragma once
// The game's own time: the platform's clock with the spans taken out during
// which the child could not see the game (a terminal too small for the
// screen, a minimised window). Timed phases, count-ups and waits all run on
// this time, so they stand still while the screen is hidden and resume
// where they stood when it comes back.
#include <functional>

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
  // may return earlier, never spins.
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

}  // namespace rs
