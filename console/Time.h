#pragma once
#include <cstdint>
#include <limits>

namespace rs {

// Monotonic time in nanoseconds. Only differences mean anything.
using Time = std::int64_t;

constexpr Time kNanosPerMilli = 1'000'000;
constexpr Time kForever = std::numeric_limits<Time>::max();

// Length of n units of 1/32 of a clock tick (a tick is 1/18.2 s), in nanoseconds.
constexpr Time UnitsToNanos(std::int64_t units) {
  // 1/32 tick = 1 / 582.4 s = 10^10 / 5824 ns; rounded to the nearest nanosecond.
  return (units * 10'000'000'000LL + 2912) / 5824;
}

}  // namespace rs
