#include "console/SystemClock.h"

#include <cerrno>
#include <ctime>

namespace rs {

Time SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Time>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void SystemClock::WaitUntil(Time deadline) {
  if (deadline == kForever) deadline = Now() + 3600LL * 1'000'000'000LL;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000LL);
  ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000LL);
  // An absolute sleep: a late wake-up never shifts later deadlines.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

namespace {
std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

int SystemClock::TimeOfDayMinutes() { return LocalNow().tm_min; }
int SystemClock::TimeOfDaySeconds() { return LocalNow().tm_sec; }

}  // namespace rs
