// Tap-to-turn latency: in a run of the real game scene (headless, fixed frame times), a tap on
// the play field is queued before a frame, as the platform queues the window's input, and the
// frames are counted until the character's body first moves the other way. Delay 0 means the
// physics steps of the tap's own frame already run the turn. Many taps at every phase of the
// fixed-step accumulator, at 30 and 60 fps; prints the figures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "content/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"

namespace {

struct Figures {
  int taps = 0;
  int histogram[4] = {};  // frames of delay: 0, 1, 2, more
  double sumFrames = 0;
};

float X() { return GameManager::Instance->Player->Object().Position().x; }

bool Run(int fps, int taps, Figures& out) {
  const float dt = 1.0f / static_cast<float>(fps);
  Engine::Reset();
  Random::Seed(7);
  if (!Scenes::Load("boot")) return false;
  if (!Engine::RunUntil([] { return GameManager::Instance != nullptr; }, 600, dt)) return false;
  Engine::RunFrames(30, dt);
  SceneObject* play = Scene::FindByName("PlayButton");
  if (!play) return false;
  UiInput::Tap(UiRect::RectOf(*play).Center());
  if (!Engine::RunUntil(
          [] {
            const GameManager* gm = GameManager::Instance;
            return gm && gm->State == GameState::Playing && gm->Player && gm->Player->isPlaying;
          },
          10 * fps, dt))
    return false;
  GameManager::Instance->godMode = true;
  Engine::RunFrames(2 * fps, dt);  // up to running speed
  uint32_t seed = 12345;
  while (out.taps < taps) {
    seed = seed * 1664525u + 1013904223u;
    Engine::RunFrames(8 + static_cast<int>(seed >> 28), dt);  // another accumulator phase
    if (!GameManager::Instance || GameManager::Instance->State != GameState::Playing) return false;
    // Away from the turn markers at the field's ends, which turn the character by themselves.
    const float x0 = X();
    Engine::Frame(dt);
    const float x1 = X();
    if (std::abs(x1) > 3.5f || x1 == x0) continue;
    const bool right = x1 > x0;
    UiInput::Tap({960, 620});  // the play field, clear of every button
    int delay = -1;
    float last = x1;
    for (int frame = 0; frame < 6 && delay < 0; ++frame) {
      Engine::Frame(dt);
      const float x = X();
      if (x != last && (x > last) != right) delay = frame;
      last = x;
    }
    if (delay < 0) continue;  // the tap did not turn it (a throw in progress)
    ++out.taps;
    ++out.histogram[std::min(delay, 3)];
    out.sumFrames += delay;
  }
  return true;
}

}  // namespace

int main() {
  Log::SetMinimumLevel(LogLevel::Error);
  RegisterContent();
  std::printf("tap-to-turn latency (frames from the tap's frame to the first physics step moving "
              "the character the new way)\n");
  for (int fps : {30, 60}) {
    Figures f;
    if (!Run(fps, 300, f)) {
      std::printf("%d fps: the run could not be set up\n", fps);
      return 1;
    }
    const double mean = f.sumFrames / f.taps;
    std::printf(
        "%d fps: %d taps; delay 0 frames: %d, 1: %d, 2: %d, more: %d; mean %.2f frames = %.1f ms "
        "of game time before the turn (the turn shows in the frame drawn %.1f ms after the "
        "tap's frame began, on average)\n",
        fps, f.taps, f.histogram[0], f.histogram[1], f.histogram[2], f.histogram[3], mean,
        mean * 1000.0 / fps, (mean + 1) * 1000.0 / fps);
  }
  return 0;
}
