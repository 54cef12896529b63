#include "platform/sdl/frame_pacer.h"

#include <SDL2/SDL.h>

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

float FramePacer::Tick(int targetFps) {
  const uint64_t now = SDL_GetPerformanceCounter();
  float dt = 1.0f / static_cast<float>(Fps(targetFps));
  if (last_ != 0) dt = static_cast<float>(static_cast<double>(now - last_) / frequency_);
  last_ = now;
  return dt;
}

bool FramePacer::VsyncMatches(int displayHz, int targetFps) {
  return displayHz > 0 && std::abs(displayHz - Fps(targetFps)) <= 1;
}

void FramePacer::Wait(int targetFps, bool vsyncPaces) {
  const uint64_t period = frequency_ / static_cast<uint64_t>(Fps(targetFps));
  const uint64_t now = SDL_GetPerformanceCounter();
  if (vsyncPaces) {
    // Present blocked until the refresh; wait only if it plainly did not.
    const uint64_t early = last_ + period / 2;
    if (now < early) SDL_Delay(static_cast<Uint32>((early - now) * 1000 / frequency_));
    deadline_ = 0;
    return;
  }
  if (deadline_ == 0 || now > deadline_ + period) deadline_ = now;  // fell behind: start anew
  deadline_ += period;
  const uint64_t spin = frequency_ / 1000;  // the last millisecond is spun, not slept
  while (true) {
    const uint64_t t = SDL_GetPerformanceCounter();
    if (t >= deadline_) break;
    const uint64_t left = deadline_ - t;
    if (left > 2 * spin)
      SDL_Delay(static_cast<Uint32>((left - spin) * 1000 / frequency_));
    else if (left > spin / 4)
      SDL_Delay(0);
    else
      break;
  }
}
