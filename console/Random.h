#pragma once
#include <cstdint>

namespace rs {

// The game's one random generator: reals 0 <= r < 1 with 24 random bits,
// the same sequence for the same seed on every platform.
class RandomGenerator {
 public:
  void Seed(std::uint32_t seed);
  float Next();

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

}  // namespace rs
