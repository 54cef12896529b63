// The cost of one game frame at the densest level (rocks, items, effects live) against the
// bare Box2D step of the same bodies, and the heap allocations per frame once play is under
// way. Frames are 0.02 s, so each frame holds exactly one physics step and the two figures
// compare like for like.
//
//   bench_play_frame_bench [--benchmark_min_time=2]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/alloc_counter.h"
#include "content/content.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/physics.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/core/spawn_system_helper.h"

namespace {

constexpr float kFrame = 0.02f;

struct Figures {
  double frameNs = 0;
  double stepNs = 0;
  double inFrameStepNs = 0;  // Box2D's own time inside the game's steps, per frame
  double allocsPerFrame = 0;
  double soundsMs = 0;
  uint64_t allocFrames = 0;
  uint64_t frames = 0;
  size_t bodies = 0;
  int rocks = 0, items = 0, effects = 0;
};
Figures gFigures;

int ActiveWithTag(const char* tag) {
  std::vector<SceneObject*> found;
  Scene::FindAllWithTag(tag, found);
  return static_cast<int>(found.size());
}

int ActivePoolCopies() {
  int n = 0;
  if (!SpawnSystemHelper::instance) return 0;
  for (const auto& [key, copies] : SpawnSystemHelper::instance->instantiatedObjects)
    for (SceneObject* o : copies)
      if (o->IsActive()) ++n;
  return n;
}

// The real game scene with its last (densest) level in force for good, a run started in god
// mode (the character plays on through every hit), and a few seconds played so the field
// fills up.
void SetUpDenseRun() {
  static bool done = false;
  if (done) return;
  done = true;
  Log::SetMinimumLevel(LogLevel::Error);
  LocalPrefs::DeleteAll();
  Random::Seed(2024);
  RegisterContent();
  Scenes::Load("demo");
  if (SpawnItemManager* s = SpawnItemManager::Instance; s && !s->levels.empty()) {
    Level dense = s->levels.back();
    dense.activeTime = 1e9f;  // no level change during the measurement
    s->levels = {dense};
  }
  Engine::RunFrames(3, kFrame);
  GameManager::Instance->godMode = true;
  GameManager::Instance->StartGame();
  Engine::RunFrames(static_cast<int>(8 / kFrame), kFrame);
}

void BM_GameFrame(benchmark::State& state) {
  SetUpDenseRun();
  uint64_t allocs = 0, frames = 0, framesWithAllocs = 0;
  // ROCKFALL_ALLOC_SITES=1 also records where the frames allocate (the timings then suffer).
  AllocCounter::SetTracing(AllocCounter::SitesRequested());
  const double stepMs0 = Physics::StepMilliseconds();
  for (auto _ : state) {
    const uint64_t before = AllocCounter::Count();
    Engine::Frame(kFrame);
    const uint64_t n = AllocCounter::Count() - before;
    allocs += n;
    framesWithAllocs += n > 0;
    ++frames;
  }
  AllocCounter::SetTracing(false);
  gFigures.frameNs = 0;  // filled by the reporter
  // Box2D's own clock of the steps inside these frames: the bare step of exactly their bodies.
  gFigures.inFrameStepNs = frames ? (Physics::StepMilliseconds() - stepMs0) * 1e6 / frames : 0;
  state.counters["box2d us"] = gFigures.inFrameStepNs / 1e3;
  gFigures.allocsPerFrame = frames ? static_cast<double>(allocs) / frames : 0;
  gFigures.allocFrames = framesWithAllocs;
  gFigures.frames = frames;
  gFigures.bodies = Physics::BodyCount();
  gFigures.rocks = ActiveWithTag("Asteroid 1") + ActiveWithTag("Asteroid Fireball");
  gFigures.items = ActiveWithTag("Item") + ActiveWithTag("FireFlame");
  gFigures.effects = ActivePoolCopies() - gFigures.rocks - gFigures.items;
  state.counters["allocs/frame"] = gFigures.allocsPerFrame;
  state.counters["bodies"] = static_cast<double>(gFigures.bodies);
  state.counters["live rocks"] = gFigures.rocks;
  state.counters["live items"] = gFigures.items;
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

// The bare world step of the same bodies: what the game's frame costs on top of it is the
// game logic, the engine's bookkeeping and the contact dispatch.
void BM_Box2DStepOnly(benchmark::State& state) {
  SetUpDenseRun();
  for (auto _ : state) Physics::StepWorldOnly(kFrame);
  state.counters["bodies"] = static_cast<double>(Physics::BodyCount());
}
BENCHMARK(BM_Box2DStepOnly)->Unit(benchmark::kMicrosecond);

// Making every clip of the game at start (assets/sounds.json). Each run registers the clips
// again; the registry keeps replaced clips alive, so only a few iterations are run.
void BM_SynthesiseSounds(benchmark::State& state) {
  for (auto _ : state) RegisterSounds();
}
BENCHMARK(BM_SynthesiseSounds)->Unit(benchmark::kMillisecond)->Iterations(5);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const double ns =
          r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1);
      if (r.benchmark_name().rfind("BM_GameFrame", 0) == 0) gFigures.frameNs = ns;
      if (r.benchmark_name().rfind("BM_Box2DStepOnly", 0) == 0) gFigures.stepNs = ns;
      if (r.benchmark_name().rfind("BM_SynthesiseSounds", 0) == 0)
        gFigures.soundsMs = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// The frame may cost at most this multiple of Box2D's step of the same bodies.
constexpr double kTargetRatio = 1.4;

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const Figures& f = gFigures;
  std::printf(
      "\n-- play frame at the densest level (%zu bodies, %d rocks, %d items/flames, %d effects "
      "live)\n",
      f.bodies, f.rocks, f.items, f.effects);
  std::printf("game frame         %10.1f us\n", f.frameNs / 1e3);
  std::printf("Box2D step in it   %10.1f us   (Box2D's own clock, the same frames)\n",
              f.inFrameStepNs / 1e3);
  const double ratio = f.inFrameStepNs > 0 ? f.frameNs / f.inFrameStepNs : 0;
  std::printf("ratio              %10.2f   (target <= %.1f)\n", ratio, kTargetRatio);
  std::printf("bare Box2D step    %10.1f us   (the world stepped again alone afterwards, as it "
              "empties)\n",
              f.stepNs / 1e3);
  std::printf("allocations/frame  %10.3f   (target 0; %llu of %llu frames allocated)\n",
              f.allocsPerFrame, static_cast<unsigned long long>(f.allocFrames),
              static_cast<unsigned long long>(f.frames));
  std::printf("all sounds made in %10.1f ms\n", f.soundsMs);
  AllocCounter::PrintSites();
  return ratio <= kTargetRatio ? 0 : 1;
}
