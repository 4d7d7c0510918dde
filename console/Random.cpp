#include "console/Random.h"

namespace rs {

void RandomGenerator::Seed(std::uint32_t seed) {
  // splitmix64 spreads a small seed (minutes and seconds) over the state.
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  state_ = z ^ (z >> 31);
  if (state_ == 0) state_ = 1;
}

float RandomGenerator::Next() {
  // xorshift64*, top 24 bits: exactly representable, always below 1.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  std::uint64_t x = state_ * 0x2545F4914F6CDD1DULL;
  return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
}

}  // namespace rs
