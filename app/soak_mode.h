// SoakMode: `--soak SECONDS` plays that many seconds of game time headless, with the bot playing,
// random input on top and the SDK stand-ins answering at random (no fill, early closes, refused
// sign-ins, failing cloud saves), while SoakMonitor checks that objects, pool copies, routines
// and memory stay bounded across the scene reloads and that no screen waits for input that
// cannot come. Exits non-zero with the reason on the first failure.
#pragma once

#include <cstdint>
#include <functional>

class AutoPlayer;
class RandomInput;
class SoakMonitor;

class SoakMode {
 public:
  static int Run(double gameSeconds, uint64_t seed, AutoPlayer& bot, RandomInput& chaos,
                 SoakMonitor& monitor, const std::function<bool()>& stop);
};
