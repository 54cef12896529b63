// HeadlessPlatform: runs the game loop with no window and no sound device, as fast as the
// machine allows, feeding each frame exactly one frame period of the target frame rate so a
// run is the same on every machine (tests, soak runs, replays, servers).
#pragma once

#include <cstdint>
#include <functional>

class HeadlessPlatform {
 public:
  // Asked before every frame; true ends the run (a signal handler's flag, for instance).
  std::function<bool()> stopRequested;
  // When set, gives each frame's time instead of the target rate's period (replays).
  std::function<float()> frameTime;
  // After every frame, between frames (the session recorder).
  std::function<void()> afterFrame;

  // Runs `frames` frames, or until the game asks to quit; frames <= 0 runs until then.
  // Returns the number of frames run.
  int64_t Run(int64_t frames);

  // The frame time fed for the current target frame rate (1/30 s when it is not set).
  static float FrameTime();
};
