// The engine's own cost per frame: 1,000 idle components, 1,000 routines waiting, and the heap
// allocations per frame in that steady state.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/alloc_counter.h"
#include "engine/core.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class Idle : public Component {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
};

class Waiter : public Component {
 public:
  // Never finishes. At 1/30 s a frame one wait spans about 108,000 frames, so what gets measured
  // is the cost of routines that stay suspended.
  Routine Loop() {
    for (;;) co_await Wait(3600);
  }
  void OnStart() override { StartRoutine(Loop()); }
};

template <class T>
void Populate(int n) {
  // The library may call a benchmark function several times while it settles on an iteration
  // count; without the reset, objects from earlier calls would add to n.
  Engine::Reset();
  for (int i = 0; i < n; ++i) Engine::ActiveScene().CreateObject("o").AddComponent<T>();
  Engine::RunFrames(30, kFrame);  // start everything, settle
}

void RunSteadyState(benchmark::State& state) {
  // Read after Populate has returned, so creating and starting the objects is not counted. For
  // example, 30 allocations over 600 frames show as 0.05.
  const uint64_t before = AllocCounter::Count();
  int64_t frames = 0;
  for (auto _ : state) {
    Engine::Frame(kFrame);
    ++frames;
  }
  state.counters["allocs/frame"] =
      static_cast<double>(AllocCounter::Count() - before) / static_cast<double>(frames);
}

void BM_Frame_1000IdleComponents(benchmark::State& state) {
  Populate<Idle>(static_cast<int>(state.range(0)));
  RunSteadyState(state);
}
BENCHMARK(BM_Frame_1000IdleComponents)->Arg(1000);

void BM_Frame_1000WaitingRoutines(benchmark::State& state) {
  Populate<Waiter>(static_cast<int>(state.range(0)));
  RunSteadyState(state);
}
BENCHMARK(BM_Frame_1000WaitingRoutines)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
