// FramePacer: keeps the window at the game's target frame rate. Where the display refreshes at
// that rate, vsync paces the frames; otherwise the pacer waits out the rest of each frame
// period (sleeping, then spinning for the last fraction of a millisecond).
//
// The simulation gets the real time between frames, snapped: a frame that took within a
// quarter period of one period gets exactly one period, and the difference is carried into the
// next frame. A steady loop so feeds the same time every frame (smooth motion, and a session
// recording that stays small, its frame times being run-length), while the game's clock never
// strays from the real one by more than a quarter of a frame.
#pragma once

#include <cstdint>

class FramePacer {
 public:
  // How far from one period a frame may be and still count as one.
  static constexpr double kSnap = 0.25;

  FramePacer();

  // The frame time for the frame about to run: the seconds since the previous call, snapped
  // (one period at the first call).
  float Tick(int targetFps);
  // The snapping alone: given `real` more seconds, the frame time to feed and what stays owed.
  static float Snap(double& owed, double real, int targetFps);
  // Whether vsync alone meets `targetFps` on a display refreshing at `displayHz`.
  static bool VsyncMatches(int displayHz, int targetFps);
  // Waits until the next frame is due; with `vsyncPaces` only a frame that came far too
  // early waits (a minimised window presents without blocking).
  void Wait(int targetFps, bool vsyncPaces);
  // Waits until `seconds` after the previous frame was due (a replay's recorded frame time).
  void WaitFor(double seconds);
  // Forgets the frame rhythm (after frames that ran without waiting): the next wait starts anew.
  void Restart();

  // Real seconds since the pacer started.
  double Now() const;

 private:
  void WaitUntilDeadline();

  uint64_t frequency_;
  uint64_t start_;
  uint64_t last_ = 0;
  uint64_t deadline_ = 0;
  double owed_ = 0;  // real seconds not yet fed to the game
};
