// BenchMode: `rockfall --headless --autoplay --bench` measures, in one run, (a) how fast the
// headless simulation plays ten minutes of autoplay, (b) a frame at the densest level against
// the bare Box2D step of the same bodies, (c) heap allocations per frame of play, (d) start-up
// to the first frame of the game scene and the peak resident memory, and (e) how the frame cost
// grows from 10 to 1,000 live rocks; then prints the figures with their targets.
#pragma once

#include <functional>

class AutoPlayer;

class BenchMode {
 public:
  // The game scene is loading behind the boot scene; `bot` plays part (a).
  static int Run(AutoPlayer& bot, const std::function<bool()>& stop);
  // `--bench-startup-probe`: runs until the first frame of the game scene has run, prints
  // "startup-probe <monotonic seconds> <peak resident bytes>", and ends.
  static int RunStartupProbe(const std::function<bool()>& stop);
};
