#include "platform/headless/headless_platform.h"

#include "engine/engine.h"
#include "engine/time.h"

float HeadlessPlatform::FrameTime() {
  const int fps = Time::TargetFrameRate();
  return 1.0f / static_cast<float>(fps > 0 ? fps : 30);
}

int64_t HeadlessPlatform::Run(int64_t frames) {
  int64_t ran = 0;
  while (frames <= 0 || ran < frames) {
    if (Engine::QuitRequested() || (stopRequested && stopRequested())) break;
    // Read every frame: the boot scene sets the target rate in its first frame.
    Engine::Frame(frameTime ? frameTime() : FrameTime());
    ++ran;
    if (afterFrame) afterFrame();
  }
  return ran;
}
