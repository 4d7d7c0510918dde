/*
 * Counts the wrong codes of each address in a sliding window and turns too many of them into a
 * wait that doubles. WrongCode reaches the same Brake by two paths: with a store, the state
 * travels as text through Read and Written inside the store's callback; without one, it lives in
 * addresses_ under mutex_. Forget bounds that map only.
 */
#include "server/WrongCodeBrake.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "server/store/ClassStore.h"

namespace rs {

WrongCodeBrake::WrongCodeBrake(std::function<Clock::time_point()> now) : now_(std::move(now)) {}
WrongCodeBrake::WrongCodeBrake(ClassStore& store, std::function<Clock::time_point()> now)
    : store_(&store), now_(std::move(now)) {}

namespace {

using Millis = std::chrono::milliseconds;

long long MillisOf(WrongCodeBrake::Clock::time_point t) {
  return std::chrono::duration_cast<Millis>(t.time_since_epoch()).count();
}

WrongCodeBrake::Clock::time_point AtMillis(long long ms) {
  return WrongCodeBrake::Clock::time_point(std::chrono::duration_cast<WrongCodeBrake::Clock::duration>(Millis(ms)));
}

}  // namespace

// "UNTIL WAIT T1 T2 ...": milliseconds since 1970, the wait in seconds.
std::string WrongCodeBrake::Written(const Address& a) {
  std::string text = std::to_string(MillisOf(a.until)) + " " + std::to_string(a.wait.count());
  for (Clock::time_point t : a.wrong) text += " " + std::to_string(MillisOf(t));
  return text;
}

bool WrongCodeBrake::Read(const std::string& text, Address& a) {
  std::istringstream in(text);
  long long until = 0, wait = 0;
  // Empty text fails here, and so does a wait Brake could not have set: 900 passes, 901 does not.
  if (!(in >> until >> wait) || wait < 0 || wait > kLongestWait.count()) return false;
  a.until = AtMillis(until);
  a.wait = std::chrono::seconds(wait);
  long long t = 0;
  while (in >> t) a.wrong.push_back(AtMillis(t));
  // The loop ends at the end of the text or at something that is no number, and only the first is
  // good. On false, `a` may be half filled, so the caller resets it.
  return in.eof();
}

void WrongCodeBrake::Forget(Clock::time_point now) {
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    Address& a = it->second;
    while (!a.wrong.empty() && now - a.wrong.front() >= kWindow) a.wrong.pop_front();
    // Dropping such an entry loses nothing: with no code left in the window, Brake would set its
    // wait back to 0 anyway.
    if (a.wrong.empty() && now >= a.until) {
      it = addresses_.erase(it);
    } else {
      ++it;
    }
  }
  if (addresses_.size() < kMostAddresses) return;
  // Still too many (a flood from many addresses): the ones heard from
  // longest ago go.
  std::vector<std::pair<Clock::time_point, std::string>> last;
  last.reserve(addresses_.size());
  for (const auto& [address, a] : addresses_) last.emplace_back(a.wrong.empty() ? a.until : a.wrong.back(), address);
  std::sort(last.begin(), last.end());
  // Half go at once, 5000 of 10000, even those whose brake still holds, so that the sort is not
  // needed again for each new address.
  for (std::size_t i = 0; i < last.size() / 2; ++i) addresses_.erase(last[i].second);
}

long WrongCodeBrake::WrongCode(const std::string& address) {
  const Clock::time_point now = now_();
  if (store_ != nullptr) {
    const long long nowSeconds = MillisOf(now) / 1000;
    // `keep` is in whole seconds; its added 1 makes up for the division rounding down, so the
    // state is not given up early.
    return static_cast<long>(store_->WrongCode(address, nowSeconds, [&](std::string& state, long long& keep) {
      Address a;
      if (!Read(state, a)) a = Address{};  // a state that does not read starts afresh
      const long wait = Brake(a, now);
      state = Written(a);
      // Kept while a wrong code still counts or the brake holds.
      keep = std::max(MillisOf(now + kWindow), MillisOf(a.until)) / 1000 + 1;
      return static_cast<long long>(wait);
    }));
  }
  std::lock_guard lock(mutex_);
  // Must come before the lookup below, since Forget may erase entries and the reference has to
  // stay good.
  if (addresses_.size() >= kMostAddresses) Forget(now);
  return Brake(addresses_[address], now);
}

// Codes 1 to 5 in the window return 0; the sixth finds five before it and starts a brake of 30. A
// seventh, 10 seconds later, gets the 20 left. Refused codes are noted too, so going on keeps the
// window full, but they do not move `until`.
long WrongCodeBrake::Brake(Address& a, Clock::time_point now) {
  while (!a.wrong.empty() && now - a.wrong.front() >= kWindow) a.wrong.pop_front();
  const bool braked = now < a.until;
  const bool tooMany = a.wrong.size() >= static_cast<std::size_t>(kFreeWrongCodes);
  a.wrong.push_back(now);
  if (a.wrong.size() > 64) a.wrong.pop_front();  // enough to count to 5 in the window
  if (braked) {
    // Rounded up, so 19.2 seconds left are told as 20 and the brake is over when the address comes
    // back.
    const auto left = std::chrono::ceil<std::chrono::seconds>(a.until - now);
    return std::max<long>(1, static_cast<long>(left.count()));
  }
  if (!tooMany) {
    a.wait = std::chrono::seconds(0);  // quiet long enough: the next brake starts short again
    return 0;
  }
  // Goes 30, 60, 120, 240, 480, then 900 in place of 960.
  a.wait = a.wait.count() == 0 ? kFirstWait : std::min(a.wait * 2, kLongestWait);
  a.until = now + a.wait;
  return static_cast<long>(a.wait.count());
}

}  // namespace rs
