// BotRandom: the bots' own random source (SplitMix64). The game's Random must not be touched
// by a bot: a run would then depend on how often the bot looked at the field, and a replay
// without the bot would diverge.
#pragma once

#include <cstdint>

class BotRandom {
 public:
  explicit BotRandom(uint64_t seed = 0) { Seed(seed); }

  // Mixed with a constant so that the same number seeds the game and a bot without the two
  // sequences being the same.
  void Seed(uint64_t seed) { state_ = seed ^ 0x5DEECE66DA3B9F21ull; }

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
  // Uniform in [lo, hiExclusive); lo when the range is empty.
  int Int(int lo, int hiExclusive) {
    if (hiExclusive <= lo) return lo;
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hiExclusive - lo));
  }
  bool Chance(float p) { return Unit() < p; }

 private:
  uint64_t state_ = 0;
};
