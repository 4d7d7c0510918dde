#pragma once
// The virtual console: an in-memory screen, keys scripted at virtual
// times, a clock that moves only when the program waits, and a log of
// every sound request. Whole games play through it in milliseconds, the
// same way every run.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/GameClock.h"
#include "console/Keys.h"

namespace rs {

// Thrown when the program waits for a key that the script will never give.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};

class VirtualConsole : public ScreenPresenter,
                       public KeySource,
                       public Clock,
                       public SoundPlayer,
                       public EventWaiter {
 public:
  enum class Anchor { kAfterTaken, kWithPrevious, kAbsolute };
  struct ScriptedKey {
    std::string key;
    Time time = 0;  // the delay, or the absolute time for kAbsolute
    Anchor anchor = Anchor::kAfterTaken;
    bool isBreak = false;
  };

  VirtualConsole();

  Console& console() { return console_; }

  // --- Script ---------------------------------------------------------
  // The key arrives `delay` after the program took the previous scripted
  // key out of the keyboard queue (or after the start).
  void Type(const std::string& keyString, Time delay = 0);
  // The key arrives together with the previous one: typed ahead.
  void TypeAhead(const std::string& keyString);
  // Each character of `text` as its own key, `delay` apart.
  void TypeText(const std::string& text, Time delay = 0);
  // A key available from the absolute virtual time `at`.
  void TypeAt(Time at, const std::string& keyString);
  // A key arriving `delay` from now.
  void TypeIn(Time delay, const std::string& keyString) { TypeAt(now_ + delay, keyString); }
  // Called whenever the program waits for a key and the script holds no
  // more: the handler may look at the screen and the state and type on.
  void SetIdleHandler(std::function<void()> handler) { idle_ = std::move(handler); }
  // Called with every sound request as it is made (the screen as it is then).
  void SetSoundWatcher(std::function<void(const SoundRequest&)> watcher) { soundWatcher_ = std::move(watcher); }
  // The break key: code 3, and the sound queue dropped.
  void Break(Time delay = 0);
  std::size_t KeysLeft() const { return script_.size() - next_; }

  // Virtual time passes only in waits; a program that waits longer than
  // this in all without a key from the script is stopped with ScriptEnded.
  void SetTimeLimit(Time limit) { timeLimit_ = limit; }
  // The screen cannot be seen from the absolute virtual time `from` to
  // `to` (a terminal made too small, a minimised window): the game's clock
  // stands still, and keys typed meanwhile are lost.
  void HideScreen(Time from, Time to);
  // The game's clock, which leaves out the hidden stretches.
  GameClock& Game() { return gameClock_; }

  // --- What the program did --------------------------------------------
  const TextScreen& Screen() const { return console_.Screen(); }
  std::string Row(int row) const { return console_.Screen().RowText(row); }
  const std::vector<SoundRequest>& SoundLog() const { return log_; }
  void ClearSoundLog() { log_.clear(); }
  int Presents() const { return presents_; }

  // --- Platform parts -----------------------------------------------------
  void Present(const TextScreen&) override { ++presents_; }
  void TakeKeys(std::deque<std::string>& out) override;
  bool WaitForKey(Time deadline) override;
  bool TakeBreak() override;
  Time Now() override { return now_; }
  void WaitUntil(Time deadline) override;
  int TimeOfDayMinutes() override { return 12; }
  int TimeOfDaySeconds() override { return 34; }
  // The calendar stands still at what the test sets.
  CalendarTime CalendarNow() override { return calendar_; }
  void SetCalendar(const CalendarTime& t) { calendar_ = t; }
  void Play(const SoundRequest& request) override {
    log_.push_back(request);
    if (soundWatcher_) soundWatcher_(request);
  }
  void StopAll() override { ++stops_; }
  void WaitForEvents(Time baseDeadline) override;
  int Stops() const { return stops_; }

 private:
  Time NextKeyTime() const;
  void KeyTaken() override;
  // Moves virtual time on to `until`, or through the next hidden stretch
  // when one begins first (true then).
  bool AdvanceTo(Time until);

  struct Hidden {
    Time from;
    Time to;
  };
  std::vector<Hidden> hidden_;
  std::size_t nextHidden_ = 0;
  GameClock gameClock_{*this};
  Console console_;
  std::vector<ScriptedKey> script_;
  std::size_t next_ = 0;
  int arrivedNotTaken_ = 0;
  Time lastTaken_ = 0;
  Time lastArrival_ = 0;
  Time now_ = 0;
  Time timeLimit_ = 6LL * 3600 * 1'000'000'000LL;
  bool breakPending_ = false;
  std::vector<SoundRequest> log_;
  std::function<void()> idle_;
  std::function<void(const SoundRequest&)> soundWatcher_;
  int presents_ = 0;
  int stops_ = 0;
  CalendarTime calendar_{2026, 3, 2, 9, 15, 0, 60};
};

}  // namespace rs
