#include "engine/time.h"

#include <algorithm>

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
TimeState g;
}  // namespace

float Time::Delta() { return g.inFixedStep ? FixedStep() : g.delta; }
float Time::UnscaledDelta() { return g.unscaledDelta; }
float Time::Scale() { return g.scale; }
void Time::SetScale(float scale) { g.scale = std::max(0.0f, scale); }
void Time::SetHeld(bool held) { g.held = held; }
bool Time::Held() { return g.held; }
double Time::Now() { return g.now; }
double Time::UnscaledNow() { return g.unscaledNow; }
int64_t Time::Frame() { return g.frame; }
void Time::SetTargetFrameRate(int fps) { g.targetFrameRate = fps; }
int Time::TargetFrameRate() { return g.targetFrameRate; }

void Time::BeginFrame(float unscaledDelta) {
  g.unscaledDelta = std::clamp(unscaledDelta, 0.0f, MaxDelta());
  g.delta = g.held ? 0 : g.unscaledDelta * g.scale;
  g.now += g.delta;
  g.unscaledNow += g.unscaledDelta;
  ++g.frame;
}

void Time::SetInFixedStep(bool inStep) { g.inFixedStep = inStep; }

void Time::Reset() {
  const int fps = g.targetFrameRate;
  g = TimeState{};
  g.targetFrameRate = fps;
}
