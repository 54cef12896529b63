#include "engine/random.h"

#include "engine/world.h"

namespace {

struct RandomState {
  uint64_t seed = 0;
  uint64_t state = 0;
};
RandomState& R() { return World::Current().Get<RandomState>(); }

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// 24 bits: every value is exact in a float, and the top one maps to exactly 1.
constexpr uint32_t kUnitSteps = (1u << 24) - 1;

}  // namespace

void Random::Seed(uint64_t seed) {
  R().seed = seed;
  R().state = seed;
}

uint64_t Random::CurrentSeed() { return R().seed; }

uint64_t Random::State() { return R().state; }

void Random::SetState(uint64_t state) { R().state = state; }

uint64_t Random::Next() {
  uint64_t z = (R().state += kGolden);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Random::Int(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) -
                                               static_cast<int64_t>(minInclusive));
  // Reject the low values that would make `x % range` favour small results.
  const uint64_t threshold = (0 - range) % range;
  uint64_t x;
  do {
    x = Next();
  } while (x < threshold);
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(x % range));
}

float Random::Unit() {
  const uint32_t k = static_cast<uint32_t>(Next() >> 40);  // top 24 bits
  return static_cast<float>(k) / static_cast<float>(kUnitSteps);
}

float Random::Float(float minInclusive, float maxInclusive) {
  const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
  const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
  const double u = static_cast<double>(Unit());
  const float v = static_cast<float>(static_cast<double>(lo) + (static_cast<double>(hi) - lo) * u);
  // Rounding to float may step just past a bound.
  return v < lo ? lo : (v > hi ? hi : v);
}

Vec3 Random::InUnitSphere() {
  // Rejection from the cube keeps the density uniform; about half of the draws are kept.
  for (;;) {
    const Vec3 p{Float(-1, 1), Float(-1, 1), Float(-1, 1)};
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
  }
}
