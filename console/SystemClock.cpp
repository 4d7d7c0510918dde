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

CalendarTime SystemClock::CalendarNow() {
  const std::tm tm = LocalNow();
  CalendarTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second
  t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
  return t;
}

}  // namespace rs
