#include "app/bench_mode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/alloc_counter.h"
#include "app/process_stats.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/physics.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/rock_load.h"
#include "game/core/game_manager.h"
#include "game/hazards/spawn_item_manager.h"
#include "platform/headless/headless_platform.h"

namespace fs = std::filesystem;

namespace {

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }
const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

bool GameSceneUp() { return Engine::ActiveScene().Name() == "demo" && GameManager::Instance; }

int CountTagged(const char* tag) {
  static std::vector<SceneObject*> found;
  found.clear();
  Scene::FindAllWithTag(tag, found);
  return static_cast<int>(found.size());
}

// (d): a few fresh launches of this executable, each timed from just before its start until
// it reports the end of its first game-scene frame.
struct Startup {
  double medianMs = 0, worstMs = 0;
  size_t peakBytes = 0;
  int launches = 0;
};

Startup MeasureStartup(int launches) {
  Startup s;
  const std::string exe = ProcessStats::SelfPath();
  std::string base = (fs::temp_directory_path() / "rockfall-startup-XXXXXX").string();
  if (exe.empty() || !mkdtemp(base.data())) return s;
  std::vector<double> ms;
  for (int i = 0; i < launches; ++i) {
    const std::string dir = (fs::path(base) / std::to_string(i)).string();
    const double t0 = ProcessStats::MonotonicSeconds();
    int code = 0;
    const std::string out = ProcessStats::RunChild(
        exe, {"--headless", "--bench-startup-probe", "--seed", "1", "--data-dir", dir}, "", code);
    std::istringstream in(out);
    std::string word;
    double at = 0;
    size_t peak = 0;
    while (in >> word)
      if (word == "startup-probe" && in >> at >> peak) {
        ms.push_back((at - t0) * 1000);
        s.peakBytes = std::max(s.peakBytes, peak);
      }
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  if (ms.empty()) return s;
  std::sort(ms.begin(), ms.end());
  s.launches = static_cast<int>(ms.size());
  s.medianMs = ms[ms.size() / 2];
  s.worstMs = ms.back();
  return s;
}

// (a) and (c): ten minutes of game time played by the bot.
struct Simulation {
  int64_t frames = 0;
  double wallSeconds = 0;
  double gameSeconds = 0;
  int64_t playFrames = 0, playFramesAllocating = 0;
  uint64_t playAllocations = 0, maxInFrame = 0;
  uint64_t allAllocations = 0;
  size_t peakBytes = 0;
};

Simulation Simulate(AutoPlayer& bot, double gameSeconds, const std::function<bool()>& stop) {
  Simulation s;
  const float dt = HeadlessPlatform::FrameTime();
  const int64_t frames = static_cast<int64_t>(gameSeconds / dt + 0.5);
  const uint64_t allStart = AllocCounter::Count();
  // ROCKFALL_ALLOC_SITES=1: where play frames allocate (also the frame a run ends in), printed
  // at the end.
  const bool sites = AllocCounter::SitesRequested();
  // With the sites, which play frames allocated and how much (room made before the loop).
  std::vector<std::pair<int64_t, uint64_t>> allocating;
  if (sites) allocating.reserve(256);
  // ROCKFALL_ALLOC_FRAME=N with it: the sites of frame N alone.
  const char* only = std::getenv("ROCKFALL_ALLOC_FRAME");
  const int64_t traceFrame = only ? std::atoll(only) : -1;
  const double t0 = ProcessStats::MonotonicSeconds();
  for (int64_t i = 0; i < frames && !stop(); ++i) {
    const GameManager* gm = GameManager::Instance;
    const uint32_t scene = gm ? gm->Object().Id() : 0;
    // Play after warm-up: a run under way for a few seconds, in the same scene before and after.
    const bool playing =
        gm && gm->State == GameState::Playing && bot.InRun() && bot.CurrentRun().seconds > 3;
    if (playing && sites && (traceFrame < 0 || traceFrame == i)) AllocCounter::SetTracing(true);
    // The game loop's own: the writer thread allocates for it, off the frame.
    const uint64_t before = AllocCounter::ThreadCount();
    Engine::Frame(dt);
    const uint64_t n = AllocCounter::ThreadCount() - before;
    AllocCounter::SetTracing(false);
    const GameManager* after = GameManager::Instance;
    const bool counted =
        playing && after && after->Object().Id() == scene && after->State == GameState::Playing;
    if (counted) {
      ++s.playFrames;
      s.playAllocations += n;
      s.playFramesAllocating += n > 0;
      s.maxInFrame = std::max(s.maxInFrame, n);
      if (sites && n > 0 && allocating.size() < allocating.capacity())
        allocating.emplace_back(i, n);
    }
    ++s.frames;
  }
  s.wallSeconds = ProcessStats::MonotonicSeconds() - t0;
  if (sites) {
    AllocCounter::PrintSites();
    std::printf("allocating play frames (frame: allocations):");
    for (const auto& [frame, n] : allocating)
      std::printf(" %lld: %llu", static_cast<long long>(frame), static_cast<unsigned long long>(n));
    std::printf("\n");
  }
  s.gameSeconds = static_cast<double>(s.frames) * dt;
  s.allAllocations = AllocCounter::Count() - allStart;
  s.peakBytes = ProcessStats::PeakResidentBytes();
  return s;
}

// A fresh game scene with a run started in god mode (the character plays through every hit).
void FreshRun(bool withSpawner) {
  Scenes::Load("demo");
  if (SpawnItemManager* s = SpawnItemManager::Instance; s && !s->levels.empty()) {
    Level dense = s->levels.back();
    dense.activeTime = 1e9f;  // no level change while measuring
    s->levels = {dense};
  }
  Engine::RunFrames(3, Time::FixedStep());
  if (!withSpawner && SpawnItemManager::Instance)
    SpawnItemManager::Instance->Object().SetActive(false);
  GameManager::Instance->godMode = true;
  GameManager::Instance->StartGame();
}

// (b): one frame at the densest level against the bare world step of the same bodies. Frames of
// one physics step each, so the two compare like for like.
struct Dense {
  double frameUs = 0, stepUs = 0;
  size_t bodies = 0;
  double rocks = 0;  // live on average
};

Dense MeasureDense() {
  Dense d;
  FreshRun(true);
  const float dt = Time::FixedStep();
  Engine::RunFrames(static_cast<int>(10 / dt), dt);
  const int chunks = 15, perChunk = 100, frames = chunks * perChunk;
  double busy = 0;
  int rocks = 0;
  const double stepMs0 = Physics::StepMilliseconds();
  for (int c = 0; c < chunks; ++c) {
    const double t0 = ProcessStats::MonotonicSeconds();
    for (int i = 0; i < perChunk; ++i) Engine::Frame(dt);
    busy += ProcessStats::MonotonicSeconds() - t0;
    rocks += CountTagged("Asteroid 1") + CountTagged("Asteroid Fireball");  // between chunks
  }
  d.frameUs = busy * 1e6 / frames;
  d.rocks = static_cast<double>(rocks) / chunks;
  d.bodies = Physics::BodyCount();
  // Box2D's own clock of its steps inside those same frames: the bare step of exactly their
  // bodies and contacts (stepping the world again afterwards would time a field the game no
  // longer refills, which empties within seconds).
  d.stepUs = (Physics::StepMilliseconds() - stepMs0) * 1e3 / frames;
  return d;
}

// (e): the frame cost at a fixed number of live rocks.
struct LoadPoint {
  int rocks = 0, live = 0;
  double frameUs = 0;
  double stepUs = 0;  // Box2D's own time in the steps of those frames, per frame
};

std::vector<LoadPoint> MeasureLoad() {
  std::vector<LoadPoint> points;
  FreshRun(false);
  const SpawnItemManager* spawner = SpawnItemManager::Instance;
  if (!spawner || spawner->levels.empty()) return points;
  SceneObject& holder = Engine::ActiveScene().CreateObject("RockLoad");
  auto* load = holder.AddComponent<RockLoad>();
  load->templates = spawner->levels.back().asteroids;
  const float dt = 1.0f / 30;
  for (int n : {10, 30, 100, 300, 1000}) {
    load->SetCount(n);
    Engine::RunFrames(90, dt);
    const int frames = n >= 300 ? 300 : 600;
    int live = 0;
    const double stepMs0 = Physics::StepMilliseconds();
    const double t0 = ProcessStats::MonotonicSeconds();
    for (int i = 0; i < frames; ++i) {
      Engine::Frame(dt);
      if (i == frames / 2) live = load->Live();
    }
    const double frameUs = (ProcessStats::MonotonicSeconds() - t0) * 1e6 / frames;
    // Box2D's own clock of the steps inside those frames.
    const double stepUs = (Physics::StepMilliseconds() - stepMs0) * 1e3 / frames;
    points.push_back({n, live, frameUs, stepUs});
  }
  return points;
}

}  // namespace

int BenchMode::RunStartupProbe(const std::function<bool()>& stop) {
  Log::SetMinimumLevel(LogLevel::Error);
  for (int i = 0; i < 100000 && !stop(); ++i) {
    const bool inGame = GameSceneUp();
    Engine::Frame(HeadlessPlatform::FrameTime());
    if (inGame) {
      std::printf("startup-probe %.6f %zu\n", ProcessStats::MonotonicSeconds(),
                  ProcessStats::PeakResidentBytes());
      return 0;
    }
  }
  return 1;
}

int BenchMode::Run(AutoPlayer& bot, const std::function<bool()>& stop) {
  Log::SetMinimumLevel(LogLevel::Error);
  std::printf("rockfall --headless --autoplay --bench\n");
  std::printf("machine: %u cores, %s; load average %s\n\n", ProcessStats::CoreCount(),
              ProcessStats::CpuModel().c_str(), ProcessStats::LoadAverage().c_str());
  std::fflush(stdout);

  const Startup start = MeasureStartup(7);
  while (!GameSceneUp() && !stop()) Engine::Frame(HeadlessPlatform::FrameTime());

  // Saves come due by the game's clock, as they do in a window: a second after a change.
  LocalPrefs::SetClockForTests([] { return Time::UnscaledNow(); });
  const Simulation sim = Simulate(bot, 600, stop);
  LocalPrefs::SetClockForTests(nullptr);
  const AutoPlayerStats& b = bot.Stats();
  bot.SetEnabled(false);
  const Dense dense = MeasureDense();
  const std::vector<LoadPoint> load = MeasureLoad();
  const size_t peakAll = ProcessStats::PeakResidentBytes();

  const double fps = sim.wallSeconds > 0 ? static_cast<double>(sim.frames) / sim.wallSeconds : 0;
  const double speedUp = sim.wallSeconds > 0 ? sim.gameSeconds / sim.wallSeconds : 0;
  std::printf(
      "(a) headless autoplay, %.0f s of game time (%lld frames at %d fps): %.3f s wall, "
      "%.0f frames/s = %.0fx real time (target >= 1000x) %s\n",
      sim.gameSeconds, static_cast<long long>(sim.frames), Time::TargetFrameRate(), sim.wallSeconds,
      fps, speedUp, Verdict(speedUp >= 1000));
  std::printf(
      "    the bot played %d runs: %d deaths, %d continues, best wave %d, %.0f s in play; "
      "%d characters left the field\n",
      b.runsStarted, b.deaths, b.continuesAd + b.continuesGems, b.bestWave, b.playSeconds,
      b.leftField);

  const double ratio = dense.stepUs > 0 ? dense.frameUs / dense.stepUs : 0;
  std::printf(
      "(b) densest level, frames of one 0.02 s physics step (%zu bodies, %.1f rocks live): "
      "game frame %.1f us, Box2D step of those frames %.1f us, ratio %.2f (target <= 1.4) %s\n",
      dense.bodies, dense.rocks, dense.frameUs, dense.stepUs, ratio, Verdict(ratio <= 1.4));

  const double perFrame = sim.playFrames ? static_cast<double>(sim.playAllocations) /
                                               static_cast<double>(sim.playFrames)
                                         : 0;
  std::printf(
      "(c) heap allocations during play after warm-up: %.3f per frame (%lld of %lld play "
      "frames allocate, at most %llu in one; %.2f per frame over all frames, scene loads "
      "included) (target 0) %s\n",
      perFrame, static_cast<long long>(sim.playFramesAllocating),
      static_cast<long long>(sim.playFrames), static_cast<unsigned long long>(sim.maxInFrame),
      sim.frames ? static_cast<double>(sim.allAllocations) / sim.frames : 0.0,
      Verdict(sim.playAllocations == 0));

  std::printf(
      "(d) start-up to the end of the first game-scene frame, boot showTime excluded: "
      "median %.1f ms, worst %.1f ms over %d launches (target < 200 ms) %s\n",
      start.medianMs, start.worstMs, start.launches,
      Verdict(start.launches > 0 && start.medianMs < 200));
  std::printf(
      "    peak resident memory: %.1f MB at start-up, %.1f MB after the 10-minute run, "
      "%.1f MB after the 1,000-rock load (target < 100 MB) %s\n",
      Mb(start.peakBytes), Mb(sim.peakBytes), Mb(peakAll), Verdict(Mb(sim.peakBytes) < 100));

  std::printf("(e) frame cost by live rocks (1/30 s frames, spawner off, god mode):\n");
  // Least squares: cost = a + b * rocks.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const LoadPoint& p : load) {
    sx += p.rocks;
    sy += p.frameUs;
    sxx += static_cast<double>(p.rocks) * p.rocks;
    sxy += p.rocks * p.frameUs;
  }
  const double n = static_cast<double>(load.size());
  const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
  const double base = n > 0 ? (sy - slope * sx) / n : 0;
  for (const LoadPoint& p : load)
    std::printf(
        "    %5d rocks (%4d falling): %9.1f us/frame (line %9.1f); of it Box2D's own "
        "steps %8.1f us\n",
        p.rocks, p.live, p.frameUs, base + slope * p.rocks, p.stepUs);
  if (load.size() >= 2) {
    const LoadPoint& lo = load.front();
    const LoadPoint& hi = load.back();
    const double growth = hi.frameUs / lo.frameUs;
    const double rocks = static_cast<double>(hi.rocks) / lo.rocks;
    std::printf("    fit: %.1f us + %.2f us per rock; %gx the rocks cost %.1fx the time\n", base,
                slope, rocks, growth);
  }
  // A play frame that allocates is a fault to find (ROCKFALL_ALLOC_SITES=1 says where).
  return sim.playAllocations == 0 ? 0 : 1;
}
