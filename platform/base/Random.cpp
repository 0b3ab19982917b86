#include "platform/base/Random.h"

namespace qlx {
namespace {
std::uint32_t state = 1;  // rand() before any srand() behaves as srand(1)
}

void SeedRandom(std::uint32_t seed) { state = seed; }

int Rand() {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

int RandomInt(int n) { return Rand() % n; }

}  // namespace qlx
