#include "console/VirtualConsole.h"

#include <algorithm>

namespace rs {

VirtualConsole::VirtualConsole() : console_(*this, *this, *this, *this) {}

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
  if (next_ >= script_.size() && idle_) idle_();
  Time keyTime = NextKeyTime();
  if (keyTime <= now_) return true;
  if (keyTime == kForever && deadline == kForever) throw ScriptEnded();
  Time until = std::min(keyTime, deadline);
  if (until > timeLimit_) throw ScriptEnded();
  now_ = std::max(now_, until);
  return keyTime <= now_;
}

void VirtualConsole::WaitUntil(Time deadline) {
  if (deadline == kForever || deadline > timeLimit_) throw ScriptEnded();
  now_ = std::max(now_, deadline);
}

}  // namespace rs
