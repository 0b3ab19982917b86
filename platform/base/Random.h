#pragma once

#include <cstdint>

namespace qlx {

// The process's one random generator: the classic 32-bit linear congruential
// runtime rand(), so that a seed draws the same pictures on every machine.
void SeedRandom(std::uint32_t seed);
// 0..32767, as rand().
int Rand();
// A random integer in 0..n-1, drawn as rand() mod n; n must be positive.
int RandomInt(int n);

}  // namespace qlx
