// The cost of drawing one frame of the densest wave: the real game scene, booted headless,
// playing the last wave (the most rocks and fireballs) in god mode, so the field stays full.
// Each iteration advances the game one 1/30 s frame (not timed) and draws it (timed):
//   BM_SoftwareFrame     SDL's software renderer into a 1280 x 720 surface, on this thread
//   BM_AcceleratedFrame  the first accelerated renderer SDL offers on an offscreen window
//                        (skipped where there is none)
// With the argument 1 the camera shakes through every frame (a shake is started again as soon
// as one ends), so the turned view is measured too.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/content.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "game/core/game_manager.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/presentation/camera_shake.h"
#include "game/ui/menu_manager.h"
#include "platform/sdl/frame_renderer.h"
#include "platform/sdl/software_frame.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

// Boots the game once and leaves a full field of the last wave on screen.
void PrepareDenseField() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  Log::SetMinimumLevel(LogLevel::Error);
  LocalPrefs::Close();  // memory only
  Random::Seed(5);
  RegisterContent();
  Scenes::Load("boot");
  Engine::RunUntil([] { return GameManager::Instance && MenuManager::Instance; }, 600, kDt);
  Engine::RunFrames(5, kDt);
  if (SpawnItemManager* spawner = SpawnItemManager::Instance; spawner && !spawner->levels.empty()) {
    Level dense = spawner->levels.back();
    dense.activeTime = 1e6f;  // no level change during the benchmark
    spawner->levels = {dense};
  }
  GameManager::Instance->godMode = true;
  MenuManager::Instance->Play();
  GameManager::Instance->NextBackground(5);
  Engine::RunFrames(30 * 20, kDt);
}

// One frame of the game (not timed), shaking the camera throughout when asked to.
void Advance(const benchmark::State& state) {
  if (state.range(0) != 0 && CameraShake::Instance && CameraShake::Instance->ShakeIntensity <= 0)
    CameraShake::Instance->DoShakeOneTime();
  Engine::Frame(kDt);
}

void Counters(benchmark::State& state, FrameRenderer& r) {
  state.counters["sprites"] = r.World().SpritesDrawn();
  state.counters["particles"] = r.World().ParticlesDrawn();
  state.counters["ui"] = r.Ui().ElementsDrawn();
}

void BM_SoftwareFrame(benchmark::State& state) {
  PrepareDenseField();
  SoftwareFrame frame(1280, 720);
  if (!frame.Ok()) {
    state.SkipWithError(frame.Error().c_str());
    return;
  }
  for (int i = 0; i < 10; ++i) {  // warm the art caches
    Engine::Frame(kDt);
    frame.Render();
  }
  for (auto _ : state) {
    state.PauseTiming();
    Advance(state);
    state.ResumeTiming();
    frame.Render();
  }
  Counters(state, frame.Renderer());
}
BENCHMARK(BM_SoftwareFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

struct Accelerated {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<FrameRenderer> frame;
  std::string name;
  ~Accelerated() {
    frame.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }
};

void BM_AcceleratedFrame(benchmark::State& state) {
  PrepareDenseField();
  // A real display when there is one, else the offscreen driver (EGL, where available).
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError("no video driver");
      return;
    }
  }
  Accelerated a;
  a.window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
  if (a.window) a.renderer = SDL_CreateRenderer(a.window, -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info;
  if (!a.renderer || SDL_GetRendererInfo(a.renderer, &info) != 0 ||
      !(info.flags & SDL_RENDERER_ACCELERATED)) {
    state.SkipWithError("no accelerated renderer here");
    return;
  }
  a.name = info.name;
  a.frame = std::make_unique<FrameRenderer>(a.renderer);
  for (int i = 0; i < 10; ++i) {
    Engine::Frame(kDt);
    a.frame->Draw();
    SDL_RenderPresent(a.renderer);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Advance(state);
    state.ResumeTiming();
    a.frame->Draw();
    SDL_RenderFlush(a.renderer);
    // Waits for the GPU (or GL emulation) to finish the frame, so it is counted.
    SDL_Rect one{0, 0, 1, 1};
    uint32_t pixel = 0;
    SDL_RenderReadPixels(a.renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, sizeof pixel);
  }
  state.SetLabel(a.name);
  Counters(state, *a.frame);
}
BENCHMARK(BM_AcceleratedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
