#include "server/WrongCodeBrake.h"

#include <algorithm>
#include <vector>

namespace rs {

WrongCodeBrake::WrongCodeBrake(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void WrongCodeBrake::Forget(Clock::time_point now) {
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    Address& a = it->second;
    while (!a.wrong.empty() && now - a.wrong.front() >= kWindow) a.wrong.pop_front();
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
  for (std::size_t i = 0; i < last.size() / 2; ++i) addresses_.erase(last[i].second);
}

long WrongCodeBrake::WrongCode(const std::string& address) {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  if (addresses_.size() >= kMostAddresses) Forget(now);
  Address& a = addresses_[address];
  while (!a.wrong.empty() && now - a.wrong.front() >= kWindow) a.wrong.pop_front();
  const bool braked = now < a.until;
  const bool tooMany = a.wrong.size() >= static_cast<std::size_t>(kFreeWrongCodes);
  a.wrong.push_back(now);
  if (a.wrong.size() > 64) a.wrong.pop_front();  // enough to count to 5 in the window
  if (braked) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(a.until - now);
    return std::max<long>(1, static_cast<long>(left.count()));
  }
  if (!tooMany) {
    a.wait = std::chrono::seconds(0);  // quiet long enough: the next brake starts short again
    return 0;
  }
  a.wait = a.wait.count() == 0 ? kFirstWait : std::min(a.wait * 2, kLongestWait);
  a.until = now + a.wait;
  return static_cast<long>(a.wait.count());
}

}  // namespace rs
