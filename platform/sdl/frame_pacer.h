// FramePacer: keeps the window at the game's target frame rate. Where the display refreshes at
// that rate, vsync paces the frames; otherwise the pacer waits out the rest of each frame
// period (sleeping, then spinning for the last fraction of a millisecond). The simulation gets
// the real time between frames either way.
#pragma once

#include <cstdint>

class FramePacer {
 public:
  FramePacer();

  // Seconds since the previous call (one period at the first call).
  float Tick(int targetFps);
  // Whether vsync alone meets `targetFps` on a display refreshing at `displayHz`.
  static bool VsyncMatches(int displayHz, int targetFps);
  // Waits until the next frame is due; with `vsyncPaces` only a frame that came far too
  // early waits (a minimised window presents without blocking).
  void Wait(int targetFps, bool vsyncPaces);

  // Real seconds since the pacer started.
  double Now() const;

 private:
  uint64_t frequency_;
  uint64_t start_;
  uint64_t last_ = 0;
  uint64_t deadline_ = 0;
};
