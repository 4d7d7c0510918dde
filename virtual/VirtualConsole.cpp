/*
 * Plays scripted keys to a program on a virtual clock that moves only when the program waits.
 * WaitForKey moves now_ to the next key's arrival or the deadline, TakeKeys then hands over what
 * is due, and KeyTaken notes the moment from which a following key's delay counts. next_ and
 * nextHidden_ mark how far the script and the hidden stretches are used up. A wait that neither a
 * key nor a deadline can end throws ScriptEnded.
 */
#include "virtual/VirtualConsole.h"

#include <algorithm>

namespace rs {

VirtualConsole::VirtualConsole() : console_(*this, *this, gameClock_, *this) {
  gameClock_.SetEventWaiter(this);
}

void VirtualConsole::HideScreen(Time from, Time to) {
  hidden_.push_back(Hidden{from, to});
  // Only stretches not yet passed are sorted; moving a used one past nextHidden_ would make
  // AdvanceTo run it again.
  std::sort(hidden_.begin() + static_cast<std::ptrdiff_t>(nextHidden_), hidden_.end(),
            [](const Hidden& a, const Hidden& b) { return a.from < b.from; });
}

bool VirtualConsole::AdvanceTo(Time until) {
  if (nextHidden_ < hidden_.size() && hidden_[nextHidden_].from <= until) {
    const Hidden span = hidden_[nextHidden_++];
    if (span.to > timeLimit_) throw ScriptEnded();
    now_ = std::max(now_, span.from);
    gameClock_.Stop();
    // Keys typed while the screen is hidden never reach the game.
    while (next_ < script_.size() && NextKeyTime() < span.to) {
      // A lost key counts as arrived and taken at once, so the next delay runs from it. With
      // lastTaken_ at 80, a stretch from 100 to 200 and delays of 30, the keys due at 110, 140 and
      // 170 are lost and the one due at 200 stays.
      const Time at = std::max(now_, NextKeyTime());
      ++next_;
      lastArrival_ = lastTaken_ = at;
    }
    now_ = std::max(now_, span.to);
    gameClock_.Start();
    return true;
  }
  if (until == kForever || until > timeLimit_) throw ScriptEnded();
  now_ = std::max(now_, until);
  return false;
}

void VirtualConsole::WaitForEvents(Time baseDeadline) { AdvanceTo(baseDeadline); }

void VirtualConsole::Type(const std::string& keyString, Time delay) {
  script_.push_back(ScriptedKey{keyString, delay, Anchor::kAfterTaken, false});
}

void VirtualConsole::TypeAhead(const std::string& keyString) {
  script_.push_back(ScriptedKey{keyString, 0, Anchor::kWithPrevious, false});
}

void VirtualConsole::TypeText(const std::string& text, Time delay) {
  for (char c : text) Type(std::string(1, c), delay);
}

void VirtualConsole::TypeAt(Time at, const std::string& keyString) {
  script_.push_back(ScriptedKey{keyString, at, Anchor::kAbsolute, false});
}

void VirtualConsole::Break(Time delay) {
  script_.push_back(ScriptedKey{"\x03", delay, Anchor::kAfterTaken, true});
}

Time VirtualConsole::NextKeyTime() const {
  if (next_ >= script_.size()) return kForever;
  const ScriptedKey& key = script_[next_];
  switch (key.anchor) {
    case Anchor::kAbsolute:
      return key.time;
    case Anchor::kWithPrevious:
      return lastArrival_ + key.time;
    case Anchor::kAfterTaken:
      break;
  }
  // Not before the program has taken every key that arrived before it.
  return arrivedNotTaken_ > 0 ? kForever : lastTaken_ + key.time;
}

void VirtualConsole::KeyTaken() {
  if (arrivedNotTaken_ > 0) --arrivedNotTaken_;
  lastTaken_ = now_;
}

void VirtualConsole::TakeKeys(std::deque<std::string>& out) {
  while (next_ < script_.size() && NextKeyTime() <= now_) {
    const ScriptedKey& key = script_[next_++];
    lastArrival_ = now_;
    ++arrivedNotTaken_;
    if (key.isBreak) breakPending_ = true;
    out.push_back(key.key);
  }
}

bool VirtualConsole::TakeBreak() {
  bool seen = breakPending_;
  breakPending_ = false;
  return seen;
}

bool VirtualConsole::WaitForKey(Time deadline) {
  // The handler may add keys, so it runs before the first look at the script.
  if (next_ >= script_.size() && idle_) idle_();
  for (;;) {
    const Time keyTime = NextKeyTime();
    if (keyTime <= now_) return true;
    // The deadline is in game time; the script runs on virtual time.
    const Time baseDeadline = gameClock_.ToBase(deadline);
    if (keyTime == kForever && baseDeadline == kForever) throw ScriptEnded();
    // After a hidden stretch both times are worked out again: the stopped game clock puts the
    // deadline later in virtual time, and keys may have been lost.
    if (AdvanceTo(std::min(keyTime, baseDeadline))) continue;
    return keyTime <= now_;
  }
}

void VirtualConsole::WaitUntil(Time deadline) {
  if (deadline == kForever || deadline > timeLimit_) throw ScriptEnded();
  now_ = std::max(now_, deadline);
}

}  // namespace rs
