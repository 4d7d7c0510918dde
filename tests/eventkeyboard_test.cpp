// The one key-and-wait loop every back end shares (EventKeyboard on the
// game's clock), on the virtual clock with a back end whose platform
// events come from a script: keys, the screen hidden and shown, the break
// key, and platform waits that fail.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/GameClock.h"
#include "console/Keys.h"
#include "virtual/VirtualConsole.h"

namespace rs {
namespace {

constexpr Time kMs = kNanosPerMilli;

struct PlatformEvent {
  enum Kind { kKey, kHide, kShow, kBreak, kFail } kind;
  Time at;  // platform time
  std::string key;
};

class ScriptedBackEnd : public EventKeyboard {
 public:
  ScriptedBackEnd(GameClock& clock, std::vector<PlatformEvent> events)
      : EventKeyboard(clock), events_(events.begin(), events.end()) {}

  void WaitForEvents(Time baseDeadline) override {
    ++steps;
    Clock& base = clock_.Base();
    if (closed) {
      WaitClosed(baseDeadline);
      return;
    }
    Time until = baseDeadline;
    if (!events_.empty() && events_.front().at < until) until = events_.front().at;
    if (!events_.empty() && events_.front().kind == PlatformEvent::kFail && events_.front().at <= base.Now()) {
      events_.pop_front();
      PauseAfterFailedWait();
      return;
    }
    base.WaitUntil(until);
    Pump();
  }
  void Close() { closed = true; }

  int steps = 0;
  int untimedWaits = 0;
  bool closed = false;

 private:
  void Pump() override {
    if (closed) return;  // the platform given back: nothing to read
    const Time now = clock_.Base().Now();
    while (!events_.empty() && events_.front().at <= now && events_.front().kind != PlatformEvent::kFail) {
      const PlatformEvent e = events_.front();
      events_.pop_front();
      switch (e.kind) {
        case PlatformEvent::kKey: Push(e.key); break;
        case PlatformEvent::kHide: clock_.Stop(); break;
        case PlatformEvent::kShow: clock_.Start(); break;
        case PlatformEvent::kBreak:
          NoteBreak();
          Push(keys::kCtrlC);
          break;
        case PlatformEvent::kFail: break;
      }
    }
  }
  bool Closed() const override { return closed; }
  void BeforeUntimedWait() override { ++untimedWaits; }

  std::deque<PlatformEvent> events_;
};

class EventKeyboardTest : public ::testing::Test {
 protected:
  VirtualConsole platform;  // its clock only: time moves when waited
  GameClock clock{platform};
  std::deque<std::string> Take(ScriptedBackEnd& b) {
    std::deque<std::string> out;
    b.TakeKeys(out);
    return out;
  }
};

TEST_F(EventKeyboardTest, AWaitEndsWithAKeyOrAtItsDeadline) {
  ScriptedBackEnd b(clock, {{PlatformEvent::kKey, 40 * kMs, "a"}, {PlatformEvent::kKey, 40 * kMs, keys::kUp}});
  clock.SetEventWaiter(&b);
  EXPECT_FALSE(b.WaitForKey(30 * kMs));
  EXPECT_EQ(clock.Now(), 30 * kMs);
  EXPECT_TRUE(b.WaitForKey(100 * kMs));
  EXPECT_EQ(clock.Now(), 40 * kMs);
  EXPECT_EQ(Take(b), (std::deque<std::string>{"a", keys::kUp}));
  // A key already there: no wait at all.
  ScriptedBackEnd ready(clock, {{PlatformEvent::kKey, 0, "b"}});
  const int steps = ready.steps;
  EXPECT_TRUE(ready.WaitForKey(kForever));
  EXPECT_EQ(ready.steps, steps);
  EXPECT_EQ(clock.Now(), 40 * kMs);
}

TEST_F(EventKeyboardTest, AHiddenScreenLengthensTheWaitInPlatformTime) {
  ScriptedBackEnd b(clock, {{PlatformEvent::kHide, 10 * kMs, ""}, {PlatformEvent::kShow, 60 * kMs, ""}});
  clock.SetEventWaiter(&b);
  EXPECT_FALSE(b.WaitForKey(30 * kMs));
  EXPECT_EQ(clock.Now(), 30 * kMs);
  EXPECT_EQ(platform.Now(), 80 * kMs);
}

TEST_F(EventKeyboardTest, OnlyAnUntimedWaitWithNoKeyIsAnnounced) {
  ScriptedBackEnd b(clock, {{PlatformEvent::kKey, 5 * kMs, "x"}, {PlatformEvent::kKey, 50 * kMs, "y"}});
  clock.SetEventWaiter(&b);
  EXPECT_FALSE(b.WaitForKey(2 * kMs));  // timed
  EXPECT_EQ(b.untimedWaits, 0);
  EXPECT_TRUE(b.WaitForKey(kForever));
  EXPECT_EQ(b.untimedWaits, 1);
  EXPECT_TRUE(b.WaitForKey(kForever));  // "x" still waits
  EXPECT_EQ(b.untimedWaits, 1);
  EXPECT_EQ(Take(b), (std::deque<std::string>{"x"}));
  EXPECT_TRUE(b.WaitForKey(kForever));
  EXPECT_EQ(b.untimedWaits, 2);
  EXPECT_EQ(clock.Now(), 50 * kMs);
}

TEST_F(EventKeyboardTest, TheBreakKeyIsSeenOnce) {
  ScriptedBackEnd b(clock, {{PlatformEvent::kBreak, 10 * kMs, ""}});
  clock.SetEventWaiter(&b);
  EXPECT_FALSE(b.TakeBreak());
  EXPECT_TRUE(b.WaitForKey(kForever));
  EXPECT_EQ(Take(b), (std::deque<std::string>{"\x03"}));
  EXPECT_TRUE(b.TakeBreak());
  EXPECT_FALSE(b.TakeBreak());
}

TEST_F(EventKeyboardTest, AFailedPlatformWaitPausesAndTheLoopTriesAgain) {
  std::vector<PlatformEvent> events;
  for (int i = 0; i < 5; ++i) events.push_back({PlatformEvent::kFail, 0, ""});
  events.push_back({PlatformEvent::kKey, 100 * kMs, "k"});
  ScriptedBackEnd b(clock, events);
  clock.SetEventWaiter(&b);
  EXPECT_TRUE(b.WaitForKey(kForever));
  EXPECT_EQ(clock.Now(), 100 * kMs);
  EXPECT_EQ(b.steps, 6);  // five pauses of 10 ms, then the wait for the key
  // Failing until the deadline: each try is a pause, never a spin.
  ScriptedBackEnd failing(clock, std::vector<PlatformEvent>(50, {PlatformEvent::kFail, 0, ""}));
  clock.SetEventWaiter(&failing);
  EXPECT_FALSE(failing.WaitForKey(clock.Now() + 95 * kMs));
  EXPECT_EQ(failing.steps, 10);
}

TEST_F(EventKeyboardTest, AClosedBackEndHasNoKeysAndItsWaitsLetTimePass) {
  ScriptedBackEnd b(clock, {{PlatformEvent::kKey, 10 * kMs, "a"}});
  clock.SetEventWaiter(&b);
  b.Close();
  EXPECT_FALSE(b.WaitForKey(kForever));  // at once
  EXPECT_EQ(clock.Now(), 0);
  EXPECT_EQ(b.untimedWaits, 0);
  clock.WaitUntil(2500 * kMs);  // a closed back end's waits: time alone
  EXPECT_EQ(clock.Now(), 2500 * kMs);
  EXPECT_EQ(b.steps, 1);
  EXPECT_TRUE(Take(b).empty());
}

}  // namespace
}  // namespace rs
