#pragma once
#include "console/Platform.h"

namespace rs {

// The real monotonic clock; waits sleep until the deadline.
class SystemClock : public Clock {
 public:
  Time Now() override;
  void WaitUntil(Time deadline) override;
  int TimeOfDayMinutes() override;
  int TimeOfDaySeconds() override;
  CalendarTime CalendarNow() override;
};

}  // namespace rs
