/*
 * Keeps game time as platform time less the hidden spans, and runs the waits for a time or a key
 * on it. Start adds the span since Stop to lost_, and ToBase turns a game deadline into a platform
 * one. The back end's events may stop or start the clock during a wait, so the loops work the
 * deadline out again at each turn.
 */
#include "console/GameClock.h"

#include <algorithm>

namespace rs {

// Stopped at 100 and started at 130, lost_ is 30: platform time 150 is game time 120, and
// ToBase(140) gives 170.
Time GameClock::Now() { return stopped_ ? stoppedAt_ - lost_ : base_.Now() - lost_; }

Time GameClock::HiddenTotal() { return stopped_ ? lost_ + (base_.Now() - stoppedAt_) : lost_; }

Time GameClock::ToBase(Time t) {
  // With a span added, it would no longer compare equal to kForever.
  if (t == kForever) return kForever;
  return t + HiddenTotal();
}

void GameClock::Stop() {
  if (stopped_) return;
  stoppedAt_ = base_.Now();
  stopped_ = true;
}

void GameClock::Start() {
  if (!stopped_) return;
  lost_ += base_.Now() - stoppedAt_;
  stopped_ = false;
}

void GameClock::WaitUntil(Time deadline) {
  for (;;) {
    if (!stopped_ && Now() >= deadline) return;
    if (waiter_ == nullptr) {
      // Nobody can hide the screen: the plain platform wait.
      Start();
      base_.WaitUntil(ToBase(deadline));
      continue;
    }
    waiter_->WaitForEvents(stopped_ ? kForever : ToBase(deadline));
  }
}

bool GameClock::WaitFor(Time deadline, const std::function<bool()>& ready) {
  for (;;) {
    // Tested before the deadline, so a key already there counts even when the deadline is past.
    if (ready()) return true;
    if (!stopped_ && Now() >= deadline) return false;
    const Time baseDeadline = stopped_ ? kForever : ToBase(deadline);
    if (waiter_ != nullptr) {
      waiter_->WaitForEvents(baseDeadline);
    } else {
      // Nobody handles events: look again every millisecond.
      base_.WaitUntil(std::min(baseDeadline, base_.Now() + kNanosPerMilli));
    }
  }
}

void EventKeyboard::TakeKeys(std::deque<std::string>& out) {
  Pump();
  while (!keys_.empty()) {
    out.push_back(std::move(keys_.front()));
    keys_.pop_front();
  }
}

bool EventKeyboard::WaitForKey(Time deadline) {
  if (deadline == kForever) {
    Pump();
    if (keys_.empty() && !Closed()) BeforeUntimedWait();
  }
  clock_.WaitFor(deadline, [&] {
    Pump();
    return !keys_.empty() || Closed();
  });
  return !keys_.empty();
}

bool EventKeyboard::TakeBreak() {
  const bool seen = breakSeen_;
  breakSeen_ = false;
  return seen;
}

void EventKeyboard::WaitClosed(Time baseDeadline) {
  Clock& base = clock_.Base();
  base.WaitUntil(baseDeadline == kForever ? base.Now() + 1'000'000'000LL : baseDeadline);
}

void EventKeyboard::PauseAfterFailedWait() {
  Clock& base = clock_.Base();
  base.WaitUntil(base.Now() + kFailedWaitPause);
}

}  // namespace rs
