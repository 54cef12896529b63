/*
 * Advances the current world's clocks: BeginFrame turns the real frame length into a real and a
 * scaled delta and adds each to its running total.
 */
#include "engine/time.h"

#include <algorithm>

#include "engine/world.h"

namespace {
using detail::TimeState;
// One read of the thread's world and one slot lookup: these are called many times a frame.
[[gnu::always_inline]] inline TimeState& T() { return World::Current().Get<TimeState>(); }
}  // namespace

float Time::UnscaledDelta() { return T().unscaledDelta; }
float Time::Scale() { return T().scale; }
// Negative scales become 0, so scaled time never runs backwards.
void Time::SetScale(float scale) { T().scale = std::max(0.0f, scale); }
void Time::SetHeld(bool held) { T().held = held; }
bool Time::Held() { return T().held; }
void Time::SetTargetFrameRate(int fps) { T().targetFrameRate = fps; }
int Time::TargetFrameRate() { return T().targetFrameRate; }

void Time::BeginFrame(float unscaledDelta) {
  TimeState& g = T();
  g.unscaledDelta = std::clamp(unscaledDelta, 0.0f, MaxDelta());
  // A 0.5 s frame at scale 0.5 is first cut to 1/3 s, then gives about 0.167 s.
  g.delta = g.held ? 0 : g.unscaledDelta * g.scale;
  g.now += g.delta;
  g.unscaledNow += g.unscaledDelta;
  ++g.frame;
}

void Time::SetInFixedStep(bool inStep) { T().inFixedStep = inStep; }

void Time::Reset() {
  TimeState& g = T();
  const int fps = g.targetFrameRate;
  g = TimeState{};
  g.targetFrameRate = fps;
}
