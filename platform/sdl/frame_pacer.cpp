/*
 * Measures frame times and holds the loop to its rate, both on SDL's performance counter. Tick
 * stamps last_, which the vsync branch of Wait reads, so Tick comes first in a frame; Wait and
 * WaitFor share deadline_. Zero in either field means no rhythm yet.
 */
#include "platform/sdl/frame_pacer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
int Fps(int target) { return target > 0 ? target : 30; }
}  // namespace

FramePacer::FramePacer()
    : frequency_(SDL_GetPerformanceFrequency()), start_(SDL_GetPerformanceCounter()) {}

double FramePacer::Now() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
         static_cast<double>(frequency_);
}

float FramePacer::Snap(double& owed, double real, int targetFps) {
  // The same value a headless run feeds, so both kinds of run have the same frame times.
  const float period = 1.0f / static_cast<float>(Fps(targetFps));
  owed += real;
  // At 60 fps the band is about 12.5 to 20.8 ms: 18 ms feeds 16.7 and owes 1.3; 20 more make 21.3,
  // fed whole.
  if (std::abs(owed - period) <= kSnap * period) {
    owed -= period;
    return period;
  }
  const float dt = static_cast<float>(owed);
  owed = 0;
  return dt;
}

float FramePacer::Tick(int targetFps) {
  const uint64_t now = SDL_GetPerformanceCounter();
  if (last_ == 0) {
    last_ = now;
    owed_ = 0;
    return 1.0f / static_cast<float>(Fps(targetFps));
  }
  const double real = static_cast<double>(now - last_) / static_cast<double>(frequency_);
  last_ = now;
  return Snap(owed_, real, targetFps);
}

bool FramePacer::VsyncMatches(int displayHz, int targetFps) {
  // One hertz of slack lets a display reported as 59 Hz serve 60 fps.
  return displayHz > 0 && std::abs(displayHz - Fps(targetFps)) <= 1;
}

void FramePacer::Restart() {
  deadline_ = 0;
  last_ = 0;
  owed_ = 0;
}

void FramePacer::WaitUntilDeadline() {
  const uint64_t spin = frequency_ / 1000;  // the last millisecond is spun, not slept
  while (true) {
    const uint64_t t = SDL_GetPerformanceCounter();
    if (t >= deadline_) break;
    const uint64_t left = deadline_ - t;
    // Sleeps to about a millisecond short, since SDL_Delay can overrun: with 10 ms left it asks
    // for 9.
    if (left > 2 * spin)
      SDL_Delay(static_cast<Uint32>((left - spin) * 1000 / frequency_));
    else if (left > spin / 4)
      SDL_Delay(0);
    else
      break;
  }
}

void FramePacer::Wait(int targetFps, bool vsyncPaces) {
  const uint64_t period = frequency_ / static_cast<uint64_t>(Fps(targetFps));
  const uint64_t now = SDL_GetPerformanceCounter();
  if (vsyncPaces) {
    // Present blocked until the refresh; wait only if it plainly did not.
    const uint64_t early = last_ + period / 2;
    if (now < early) SDL_Delay(static_cast<Uint32>((early - now) * 1000 / frequency_));
    // Cleared so that a later wait without vsync starts a fresh rhythm.
    deadline_ = 0;
    return;
  }
  // Smaller delays are made up: at 60 fps, 10 ms late leaves a wait of about 6.7 ms.
  if (deadline_ == 0 || now > deadline_ + period) deadline_ = now;  // fell behind: start anew
  deadline_ += period;
  WaitUntilDeadline();
}

void FramePacer::WaitFor(double seconds) {
  // Clamped first, as converting a negative double to unsigned is undefined.
  const auto step = static_cast<uint64_t>(std::max(0.0, seconds) * static_cast<double>(frequency_));
  const uint64_t now = SDL_GetPerformanceCounter();
  if (deadline_ == 0 || now > deadline_ + step + frequency_ / 10) deadline_ = now;
  deadline_ += step;
  WaitUntilDeadline();
}
