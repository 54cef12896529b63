// The engine's own cost per frame: 1,000 idle components, 1,000 routines waiting, and the heap
// allocations per frame in that steady state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core.h"

// --- every heap allocation of the process is counted
// The replaced operators pair malloc with free themselves; GCC's check sees only the inlined
// new/free and warns falsely.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<uint64_t> gAllocations{0};
}
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class Idle : public Component {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
};

class Waiter : public Component {
 public:
  Routine Loop() {
    for (;;) co_await Wait(3600);
  }
  void OnStart() override { StartRoutine(Loop()); }
};

template <class T>
void Populate(int n) {
  Engine::Reset();
  for (int i = 0; i < n; ++i) Engine::ActiveScene().CreateObject("o").AddComponent<T>();
  Engine::RunFrames(30, kFrame);  // start everything, settle
}

void RunSteadyState(benchmark::State& state) {
  const uint64_t before = gAllocations.load();
  int64_t frames = 0;
  for (auto _ : state) {
    Engine::Frame(kFrame);
    ++frames;
  }
  state.counters["allocs/frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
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
