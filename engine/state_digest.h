// StateDigest: a 64-bit fingerprint of the simulation, for telling whether two runs ended in the
// same state (replays). It covers the frame count, scaled and real time, the time scale, the
// random generator's state, the stored preferences, the active scene's name, and every live
// object of the active and the kept scene in creation order: name, tag, layer, activity and
// local transform. Float values are taken bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class StateDigest {
 public:
  static uint64_t Compute();
  // "0x" and 16 lower-case hex digits.
  static std::string Hex(uint64_t digest);
  // FNV-1a 64 over `bytes`, continuing from `hash`.
  static uint64_t Fnv1a(std::string_view bytes, uint64_t hash = kFnvOffset);

  static constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
};
