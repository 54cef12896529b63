// The one random source of the game. SplitMix64 over a single 64-bit state, with every value
// derived from the raw output here (no std distributions, whose results differ between
// standard libraries), so a seed reproduces a run on any machine. Game-loop thread only.
#pragma once

#include <cstdint>

#include "engine/math.h"

class Random {
 public:
  // Restarts the sequence; the same seed gives the same values in the same order. Until the
  // first call the generator runs as if seeded with 0.
  static void Seed(uint64_t seed);
  static uint64_t CurrentSeed();

  // Uniform in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive
  // (without drawing). Unbiased for every range.
  static int Int(int minInclusive, int maxExclusive);
  // Uniform between the two bounds, both possible; the bounds may come in either order.
  static float Float(float minInclusive, float maxInclusive);
  // Uniform in [0, 1], both ends possible.
  static float Unit();
  // Uniform inside the unit ball (length <= 1).
  static Vec3 InUnitSphere();
  // The raw 64-bit output the others are built on.
  static uint64_t Next();

  // The whole generator state: SetState(State()) later continues the sequence exactly from
  // there (replays, digests). CurrentSeed is not part of it and is left unchanged.
  static uint64_t State();
  static void SetState(uint64_t state);
};
