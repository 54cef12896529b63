// The headless simulation driven by the bot, and how a frame's cost grows with live rocks.
//
//   bench_autoplay_bench                        all of them
//   bench_autoplay_bench --benchmark_filter=Rocks
//   ROCKFALL_ALLOC_SITES=1 bench_autoplay_bench --benchmark_filter=Allocations
//       also prints where the allocations of play frames come from (resolve the offsets with
//       addr2line -f -C -e <binary> <offset>)
//
// `rockfall --headless --autoplay --bench` prints the same figures in one run, with start-up
// and memory; docs/PERFORMANCE.md has both.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/alloc_counter.h"
#include "content/content.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/rock_load.h"
#include "game/core/game_manager.h"
#include "game/hazards/spawn_item_manager.h"

namespace {

constexpr float kDt = 1.0f / 30;

// The game booted headless with the bot on a kept object, on the game scene.
AutoPlayer& BootWithBot() {
  static AutoPlayer* bot = nullptr;
  if (!bot) {
    Log::SetMinimumLevel(LogLevel::Error);
    LocalPrefs::DeleteAll();
    Random::Seed(7);
    RegisterContent();
    SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
    KeepAcrossLoads(holder);
    bot = holder.AddComponent<AutoPlayer>();
    bot->options.seed = 7;
  }
  bot->SetEnabled(true);
  if (Engine::ActiveScene().Name() != "demo") {
    Scenes::Load("boot");
    Engine::RunUntil([] { return GameManager::Instance != nullptr; }, 600, kDt);
  }
  return *bot;
}

// Frames per second of the headless game, the bot playing (runs, deaths, continues and
// restarts included, as they come).
void BM_AutoplaySimulation(benchmark::State& state) {
  BootWithBot();
  for (auto _ : state) Engine::Frame(kDt);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x real time"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDt,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoplaySimulation)->Unit(benchmark::kMicrosecond)->MinTime(2);

// Heap allocations of frames of play after warm-up: a run a few seconds old, no scene load.
// "allocs/frame" counts every such frame, the one in which the run ends too; "... run goes
// on" only those after which the game still plays, as `rockfall --bench` figure (c) does (the
// frame of a death saves a new best time and reports it, which reads and writes files).
void BM_AllocationsPerPlayFrame(benchmark::State& state) {
  AutoPlayer& bot = BootWithBot();
  uint64_t allocs = 0, frames = 0, allocating = 0;
  uint64_t goingOnAllocs = 0, goingOnFrames = 0;
  const bool sites = AllocCounter::SitesRequested();
  for (auto _ : state) {
    const GameManager* gm = GameManager::Instance;
    const bool play =
        gm && gm->State == GameState::Playing && bot.InRun() && bot.CurrentRun().seconds > 3;
    const uint32_t scene = gm ? gm->Object().Id() : 0;
    if (play && sites) AllocCounter::SetTracing(true);
    const uint64_t before = AllocCounter::ThreadCount();  // the game loop's own
    Engine::Frame(kDt);
    const uint64_t n = AllocCounter::ThreadCount() - before;
    AllocCounter::SetTracing(false);
    const GameManager* after = GameManager::Instance;
    if (!play || !after || after->Object().Id() != scene) continue;
    allocs += n;
    allocating += n > 0;
    ++frames;
    if (after->State == GameState::Playing) {
      goingOnAllocs += n;
      ++goingOnFrames;
    }
  }
  state.counters["allocs/frame"] = frames ? static_cast<double>(allocs) / frames : 0;
  state.counters["allocs/frame, run goes on"] =
      goingOnFrames ? static_cast<double>(goingOnAllocs) / goingOnFrames : 0;
  state.counters["frames allocating"] = static_cast<double>(allocating);
  state.counters["play frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_AllocationsPerPlayFrame)->Unit(benchmark::kMicrosecond)->Iterations(18000);

// One 1/30 s frame with a fixed number of rocks falling (copies made on top of the pool, the
// spawner off, the character in god mode).
void BM_FrameByLiveRocks(benchmark::State& state) {
  BootWithBot().SetEnabled(false);
  Scenes::Load("demo");
  Engine::RunFrames(3, kDt);
  SpawnItemManager* spawner = SpawnItemManager::Instance;
  spawner->Object().SetActive(false);
  GameManager::Instance->godMode = true;
  GameManager::Instance->StartGame();
  SceneObject& holder = Engine::ActiveScene().CreateObject("RockLoad");
  auto* load = holder.AddComponent<RockLoad>();
  load->templates = spawner->levels.back().asteroids;
  load->SetCount(static_cast<int>(state.range(0)));
  Engine::RunFrames(90, kDt);
  for (auto _ : state) Engine::Frame(kDt);
  state.counters["live rocks"] = load->Live();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FrameByLiveRocks)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  AllocCounter::PrintSites(200);
  return 0;
}
