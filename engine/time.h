// Game time: the scaled frame delta, the global time scale, the fixed physics step.
#pragma once

#include <cstdint>

#include "engine/world.h"

namespace detail {
struct TimeState {
  float scale = 1;
  float delta = 0;
  float unscaledDelta = 0;
  double now = 0;
  double unscaledNow = 0;
  int64_t frame = 0;
  bool inFixedStep = false;
  bool held = false;
  int targetFrameRate = 30;
};
}  // namespace detail

class Time {
 public:
  // Scaled length of the current frame (inside a physics step: the fixed step). Inline: most
  // stepping components ask for it every frame.
  static float Delta() {
    const detail::TimeState& g = World::Current().Get<detail::TimeState>();
    return g.inFixedStep ? FixedStep() : g.delta;
  }
  // Real length of the current frame, capped like Delta.
  static float UnscaledDelta();
  // Length of one physics step in scaled seconds.
  static constexpr float FixedStep() { return 0.02f; }
  // Longest frame the simulation accepts; longer frames are cut to this.
  static constexpr float MaxDelta() { return 1.0f / 3.0f; }

  static float Scale();
  // Global; 0 pauses every scaled wait and the physics.
  static void SetScale(float scale);
  // While held, scaled time stands still whatever the scale, which is kept for the release: a
  // full-screen ad over the game holds it, as an ad on a phone takes the app away from it.
  static void SetHeld(bool held);
  static bool Held();

  // Scaled seconds since the engine started.
  static double Now() { return World::Current().Get<detail::TimeState>().now; }
  // Real seconds since the engine started (the sum of unscaled deltas).
  static double UnscaledNow() { return World::Current().Get<detail::TimeState>().unscaledNow; }
  // Number of the current frame, counting from 1 for the first frame.
  static int64_t Frame() { return World::Current().Get<detail::TimeState>().frame; }

  // The frame rate the platform is asked to run at (30 or 60).
  static void SetTargetFrameRate(int fps);
  static int TargetFrameRate();

 private:
  friend class Engine;
  static void BeginFrame(float unscaledDelta);
  static void SetInFixedStep(bool inStep);
  static void Reset();
};
