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
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "content/content.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/rock_load.h"
#include "game/core/game_manager.h"
#include "game/hazards/spawn_item_manager.h"

// --- every heap allocation of the process is counted; on request, by call site
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<uint64_t> gAllocations{0};
std::atomic<bool> gTrace{false};

// Call sites of traced allocations, in a fixed table: operator new must not allocate itself.
constexpr int kDepth = 10;
constexpr size_t kSites = 4096;
struct Site {
  uint64_t hash = 0;
  uint64_t count = 0;
  void* frames[kDepth] = {};
  int depth = 0;
};
Site gSites[kSites];
thread_local bool tInTrace = false;

void Trace() {
  if (tInTrace) return;
  tInTrace = true;
  void* frames[kDepth + 2];
  const int n = backtrace(frames, kDepth + 2);
  uint64_t h = 1469598103934665603ull;
  for (int i = 2; i < n; ++i) h = (h ^ reinterpret_cast<uintptr_t>(frames[i])) * 1099511628211ull;
  for (size_t probe = 0; probe < kSites; ++probe) {
    Site& s = gSites[(h + probe) % kSites];
    if (s.hash == h) {
      ++s.count;
      break;
    }
    if (s.hash == 0) {
      s.hash = h;
      s.count = 1;
      s.depth = std::max(0, n - 2);
      std::memcpy(s.frames, frames + 2, sizeof(void*) * static_cast<size_t>(s.depth));
      break;
    }
  }
  tInTrace = false;
}

void* Allocate(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (gTrace.load(std::memory_order_relaxed)) Trace();
  return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
void BM_AllocationsPerPlayFrame(benchmark::State& state) {
  AutoPlayer& bot = BootWithBot();
  uint64_t allocs = 0, frames = 0, allocating = 0;
  const bool sites = std::getenv("ROCKFALL_ALLOC_SITES") != nullptr;
  for (auto _ : state) {
    const GameManager* gm = GameManager::Instance;
    const bool play =
        gm && gm->State == GameState::Playing && bot.InRun() && bot.CurrentRun().seconds > 3;
    const uint32_t scene = gm ? gm->Object().Id() : 0;
    const uint64_t before = gAllocations.load(std::memory_order_relaxed);
    gTrace.store(play && sites, std::memory_order_relaxed);
    Engine::Frame(kDt);
    gTrace.store(false, std::memory_order_relaxed);
    const uint64_t n = gAllocations.load(std::memory_order_relaxed) - before;
    const GameManager* after = GameManager::Instance;
    if (!play || !after || after->Object().Id() != scene) continue;
    allocs += n;
    allocating += n > 0;
    ++frames;
  }
  state.counters["allocs/frame"] = frames ? static_cast<double>(allocs) / frames : 0;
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

void PrintSites() {
  std::vector<const Site*> used;
  for (const Site& s : gSites)
    if (s.hash) used.push_back(&s);
  if (used.empty()) return;
  std::sort(used.begin(), used.end(),
            [](const Site* a, const Site* b) { return a->count > b->count; });
  std::fprintf(stderr, "\nallocation sites of play frames (most first):\n");
  for (size_t i = 0; i < used.size() && i < 60; ++i) {
    std::fprintf(stderr, "-- %llu allocations from:\n",
                 static_cast<unsigned long long>(used[i]->count));
    backtrace_symbols_fd(const_cast<void* const*>(used[i]->frames), used[i]->depth, 2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // backtrace() loads its unwinder on first use, which allocates: do it before tracing.
  void* warm[2];
  backtrace(warm, 2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSites();
  return 0;
}
