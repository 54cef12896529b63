#include "engine/time.h"

#include <algorithm>

#include "engine/world.h"

namespace {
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
// One read of the thread's world and one slot lookup: these are called many times a frame.
[[gnu::always_inline]] inline TimeState& T() { return World::Current().Get<TimeState>(); }
}  // namespace

float Time::Delta() {
  const TimeState& g = T();
  return g.inFixedStep ? FixedStep() : g.delta;
}
float Time::UnscaledDelta() { return T().unscaledDelta; }
float Time::Scale() { return T().scale; }
void Time::SetScale(float scale) { T().scale = std::max(0.0f, scale); }
void Time::SetHeld(bool held) { T().held = held; }
bool Time::Held() { return T().held; }
double Time::Now() { return T().now; }
double Time::UnscaledNow() { return T().unscaledNow; }
int64_t Time::Frame() { return T().frame; }
void Time::SetTargetFrameRate(int fps) { T().targetFrameRate = fps; }
int Time::TargetFrameRate() { return T().targetFrameRate; }

void Time::BeginFrame(float unscaledDelta) {
  TimeState& g = T();
  g.unscaledDelta = std::clamp(unscaledDelta, 0.0f, MaxDelta());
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
