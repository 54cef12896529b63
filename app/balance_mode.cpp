#include "app/balance_mode.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "app/process_stats.h"
#include "content/content.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/world.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/balance_chart.h"
#include "game/core/global_value.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdk/ads_options.h"
#include "platform/sdk/services_options.h"
#include "platform/sdl/software_frame.h"

namespace {

bool WriteChart(const BalanceReport& report, const std::string& path, const std::string& title) {
  BalanceChart::Build(Engine::ActiveScene(), report, title);
  Engine::Frame(0);  // the chart's canvas and elements go live
  SoftwareFrame frame(1600, 900);
  if (!frame.Ok()) {
    std::fprintf(stderr, "balance: cannot draw the chart: %s\n", frame.Error().c_str());
    return false;
  }
  frame.Render();
  return frame.SavePng(path);
}

// The signal that asked the report to stop (SIGINT, SIGTERM), or 0. Read by every run's thread;
// a lock-free atomic is safe to set in a handler.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
void OnStopSignal(int signal) { gStopSignal.store(signal, std::memory_order_relaxed); }

// Catches SIGINT and SIGTERM while it lives, so that an interrupted report stops its runs at
// their next frame and says so; the handlers before it come back after, unless a stop came:
// then they stay, and a second signal cannot kill the process half-way through its exit.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    gStopSignal = 0;
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    if (gStopSignal.load() != 0) return;
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace

std::optional<BalanceRun> BalanceMode::PlayRun(uint64_t seed, const std::function<bool()>& stop,
                                               std::string& error, double capSeconds) {
  error.clear();
  // What `rockfall --headless` sets up for a game, with the defaults of every option, its data
  // kept in memory: nothing of a run outlives the report, and the process's one file writer
  // would have every thread's saves queue behind it.
  GlobalValue::DeclareStoredKeys();
  LocalPrefs::Open("");
  Random::Seed(seed);
  Audio::SetMasterMute(false);
  AdsStandInOptions ads;
  ads.autoMode = true;  // no player answers the consent form or closes an ad
  InstallAdsStandIns(ads, "");
  InstallServicesStandIns(ServicesStandInOptions{}, "");
  RegisterContent(/*synthesiseSounds=*/false);
  const auto finish = [] { ShutdownServicesStandIns(); };
  if (std::string broken = RequiredAssetsError(); !broken.empty()) {
    error = std::move(broken);
    finish();
    return std::nullopt;
  }
  SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
  KeepAcrossLoads(holder);
  AutoPlayer& bot = *holder.AddComponent<AutoPlayer>();
  bot.options.seed = seed;
  bot.options.continueWithAd = false;
  bot.options.continueWithGems = false;
  bot.options.restartAfterGameOver = false;
  if (!Scenes::Load("boot")) {
    error = "the boot scene did not load";
    finish();
    return std::nullopt;
  }

  bool ended = false;
  BalanceRun result;
  result.seed = seed;
  bot.onRunEnd = [&](const AutoPlayerRun& run) {
    if (ended) return;
    ended = true;
    result.wave = run.wave;
    result.seconds = run.seconds;
    result.gems = run.gems;
  };
  double gameSeconds = 0;
  bool stopped = false;
  // A character off the field can never be hit: the run ends there, marked.
  while (!ended && !bot.CurrentRun().leftField && gameSeconds < capSeconds) {
    if (stop()) {
      stopped = true;
      break;
    }
    const float dt = HeadlessPlatform::FrameTime();
    Engine::Frame(dt);
    gameSeconds += dt;
  }
  if (!ended) {
    const AutoPlayerRun& run = bot.CurrentRun();
    result.wave = run.wave;
    result.seconds = run.seconds;
    result.gems = run.gems;
    result.leftField = run.leftField;
    result.capped = !run.leftField;
  }
  finish();
  if (stopped) return std::nullopt;
  // The report's figures are those of its lines, seconds to the hundredth.
  BalanceReport::ParseLine(BalanceReport::FormatLine(result), result);
  return result;
}

int BalanceMode::Run(const Options& o) {
  const int jobs =
      MainThread::kWorkerThreads
          ? std::max(1, o.jobs > 0 ? o.jobs : static_cast<int>(ProcessStats::CoreCount()))
          : 1;
  std::printf("balance: %d runs, seeds %llu..%llu, %d at a time\n", o.runs,
              static_cast<unsigned long long>(o.firstSeed),
              static_cast<unsigned long long>(o.firstSeed + static_cast<uint64_t>(o.runs) - 1),
              jobs);
  std::fflush(stdout);

  const StopSignals signals;
  const double started = ProcessStats::MonotonicSeconds();
  // The runs say only what goes wrong.
  Log::SetMinimumLevel(LogLevel::Error);
  const auto runs = static_cast<size_t>(o.runs);
  std::vector<std::optional<BalanceRun>> results(runs);
  std::vector<std::string> failures(runs);
  std::atomic<size_t> next{0};
  std::mutex lock;
  int done = 0;
  // Each thread takes the next seed when it is free: a long run delays only its own thread.
  const auto worker = [&] {
    const std::function<bool()> stop = [] {
      return gStopSignal.load(std::memory_order_relaxed) != 0;
    };
    for (size_t i; !stop() && (i = next.fetch_add(1)) < runs;) {
      const uint64_t seed = o.firstSeed + i;
      std::string error;
      try {
        World world;
        const WorldScope scope(world);
        results[i] = PlayRun(seed, stop, error);
      } catch (const std::exception& e) {
        // That run fails, as it did in a process of its own; the others play on.
        error = std::string("it threw: ") + e.what();
      }
      if (!results[i] && error.empty()) return;  // stopped
      if (!results[i]) failures[i] = fmt::format("seed {} ({})", seed, error);
      std::lock_guard<std::mutex> guard(lock);
      ++done;
      if (done % std::max(1, o.runs / 10) == 0 || done == o.runs) {
        std::printf("balance: %d/%d runs done\n", done, o.runs);
        std::fflush(stdout);
      }
    }
  };
  if constexpr (MainThread::kWorkerThreads) {
    std::vector<std::thread> threads;
    for (int j = 0; j < std::min(jobs, o.runs); ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
  } else {
    worker();  // the browser build has no threads: one run after the other
  }
  if (const int signal = gStopSignal.load(); signal != 0) {
    std::printf("balance: stopped by a signal after %d of %d runs; no report\n", done, o.runs);
    return 128 + signal;
  }
  BalanceReport report;
  std::vector<std::string> failed;
  for (size_t i = 0; i < runs; ++i) {
    if (results[i])
      report.Add(*results[i]);
    else
      failed.push_back(failures[i]);
  }
  const double wall = ProcessStats::MonotonicSeconds() - started;

  std::printf("\n%s", report.Text().c_str());
  std::printf("  (%.1f s wall for %zu runs)\n", wall, report.Runs().size());
  for (const std::string& f : failed) std::printf("  FAILED run: %s\n", f.c_str());
  int code = failed.empty() ? 0 : 1;
  if (!report.Runs().empty()) {
    const std::string title =
        fmt::format("Rockfall balance: {} autoplay runs (seeds {}..{})", report.Runs().size(),
                    o.firstSeed, o.firstSeed + static_cast<uint64_t>(o.runs) - 1);
    if (WriteChart(report, o.png, title))
      std::printf("  chart: %s\n", o.png.c_str());
    else
      code = 1;
  }
  return code;
}
