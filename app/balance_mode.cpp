#include "app/balance_mode.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "app/process_stats.h"
#include "engine/core.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/balance_chart.h"
#include "game/autoplay/balance_report.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/software_frame.h"

namespace fs = std::filesystem;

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

// The signal that asked the parent to stop (SIGINT, SIGTERM), or 0.
volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int signal) { gStopSignal = signal; }

// Catches SIGINT and SIGTERM while it lives, so that an interrupted report still stops its
// children and removes its directory; the handlers before it come back after, unless a stop
// came: then they stay, and a second signal (a stop reaches a worker both from the terminal
// and from the parent) cannot kill the process half-way through its exit.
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
    if (gStopSignal != 0) return;
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// The children running now, so that a stop reaches those the terminal's signal does not (a
// SIGTERM sent to the parent alone).
class LiveChildren {
 public:
  void Add(int pid) {
    std::lock_guard<std::mutex> guard(lock_);
    live_.insert(pid);
    // Started after the stop was passed on: it goes too.
    if (stopping_) ::kill(pid, SIGTERM);
  }
  void Remove(int pid) {
    std::lock_guard<std::mutex> guard(lock_);
    live_.erase(pid);
  }
  void StopAll() {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    stopping_ = true;
    for (const int pid : live_) ::kill(pid, SIGTERM);
  }

 private:
  std::mutex lock_;
  std::set<int> live_;
  bool stopping_ = false;
};

}  // namespace

int BalanceMode::RunParent(const Options& o) {
  const std::string exe = ProcessStats::SelfPath();
  if (exe.empty()) {
    std::fprintf(stderr, "balance: cannot find the running executable\n");
    return 1;
  }
  std::string base = (fs::temp_directory_path() / "rockfall-balance-XXXXXX").string();
  if (!mkdtemp(base.data())) {
    std::fprintf(stderr, "balance: cannot make a temporary directory\n");
    return 1;
  }
  const int jobs = std::max(1, o.jobs > 0 ? o.jobs : static_cast<int>(ProcessStats::CoreCount()));
  std::printf("balance: %d runs, seeds %llu..%llu, %d at a time\n", o.runs,
              static_cast<unsigned long long>(o.firstSeed),
              static_cast<unsigned long long>(o.firstSeed + static_cast<uint64_t>(o.runs) - 1),
              jobs);
  std::fflush(stdout);

  const StopSignals signals;
  LiveChildren children;
  const double started = ProcessStats::MonotonicSeconds();
  std::mutex lock;
  BalanceReport report;
  std::vector<std::string> failed;
  std::set<uint64_t> answered;
  int done = 0;
  const int workers = std::min(jobs, o.runs);
  std::atomic<int> workersLeft{workers};
  // Worker j plays every workers-th seed from the j-th on: runs are about as long on average,
  // and a longer one only delays its own worker. The seeds go to a worker as one argument,
  // which Linux caps at 128 KiB: a long report takes a worker process per kSeedsPerWorker of
  // them, one after the other (start-up is still paid once per thousands of runs).
  constexpr int kSeedsPerWorker = 4096;  // at most 21 bytes a seed: 86 KiB
  const auto worker = [&](int j) {
    std::vector<uint64_t> mine;
    for (int i = j; i < o.runs; i += workers)
      mine.push_back(o.firstSeed + static_cast<uint64_t>(i));
    for (size_t from = 0, part = 0; from < mine.size() && gStopSignal == 0;
         from += kSeedsPerWorker, ++part) {
      std::string seeds;
      for (size_t k = from; k < std::min(mine.size(), from + kSeedsPerWorker); ++k)
        seeds += (seeds.empty() ? "" : ",") + std::to_string(mine[k]);
      const std::string log =
          (fs::path(base) /
           (part == 0 ? fmt::format("worker-{}.log", j) : fmt::format("worker-{}-{}.log", j, part)))
              .string();
      const auto onLine = [&](std::string_view line) {
        BalanceRun run;
        unsigned long long seed = 0;
        int code = 0;
        std::lock_guard<std::mutex> guard(lock);
        if (!line.empty() && line.front() == '{' &&
            BalanceReport::ParseLine(std::string(line), run)) {
          report.Add(run);
          answered.insert(run.seed);
        } else if (std::sscanf(std::string(line).c_str(), "balance-failed %llu %d", &seed,
                               &code) == 2) {
          failed.push_back(fmt::format("seed {} (exit code {}, log {})", seed, code, log));
          answered.insert(seed);
        } else {
          return;
        }
        ++done;
        if (done % std::max(1, o.runs / 10) == 0 || done == o.runs) {
          std::printf("balance: %d/%d runs done\n", done, o.runs);
          std::fflush(stdout);
        }
      };
      int code = 0;
      int pid = 0;
      ProcessStats::RunChild(
          exe, {"--headless", "--balance-child", "--balance-seeds", seeds, "--data-dir", base},
          log, code, onLine, [&](int p) { children.Add(pid = p); });
      if (pid) children.Remove(pid);
      if (code != 0 && gStopSignal == 0) {
        std::lock_guard<std::mutex> guard(lock);
        failed.push_back(fmt::format("worker {} (exit code {}, log {})", j, code, log));
      }
    }
    --workersLeft;
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < workers; ++j) threads.emplace_back(worker, j);
  while (workersLeft > 0) {
    if (gStopSignal != 0) children.StopAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& t : threads) t.join();
  std::error_code ec;
  // Each worker waited for its runs, so nothing writes below the directory any more.
  if (const int signal = gStopSignal; signal != 0) {
    fs::remove_all(base, ec);
    std::printf("balance: stopped by a signal after %d of %d runs; no report\n", done, o.runs);
    return 128 + signal;
  }
  // A worker that died took the rest of its seeds with it.
  for (int i = 0; i < o.runs; ++i)
    if (const uint64_t seed = o.firstSeed + static_cast<uint64_t>(i); !answered.count(seed))
      failed.push_back(fmt::format("seed {} (no answer)", seed));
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
  // The children's directories and logs go unless a failed run needs its log read.
  if (failed.empty()) fs::remove_all(base, ec);
  return code;
}

std::optional<uint64_t> BalanceMode::ForkRuns(const std::vector<uint64_t>& seeds,
                                              std::string& dataDir, int& exitCode) {
  exitCode = 0;
  const std::string base = dataDir;
  // A stop (the parent's SIGTERM, or the terminal's SIGINT to the whole group) is passed on to
  // the run in play and waited for, so the parent removes the directory only once nothing
  // writes in it.
  const StopSignals signals;
  for (const uint64_t seed : seeds) {
    if (gStopSignal != 0) break;
    // Nothing buffered may reach the pipe twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t worker = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // The run dies with its worker, even one killed outright. (The browser build has no
      // prctl, nor a fork that succeeds.)
#ifndef __EMSCRIPTEN__
      prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
      if (getppid() != worker) _exit(1);
      // Stopped as it was made: no run (and the worker's handlers go with the return).
      if (gStopSignal != 0) _exit(128 + gStopSignal);
      dataDir = (fs::path(base) / std::to_string(seed)).string();
      return seed;
    }
    int code = -1;
    if (pid > 0) {
      int status = 0;
      bool passedOn = false;
      for (;;) {
        if (gStopSignal != 0 && !passedOn) {
          ::kill(pid, SIGTERM);
          passedOn = true;
        }
        if (waitpid(pid, &status, 0) >= 0 || errno != EINTR) break;
      }
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
      std::fprintf(stderr, "balance: cannot fork for seed %llu\n",
                   static_cast<unsigned long long>(seed));
    }
    if (code != 0) {
      std::printf("balance-failed %llu %d\n", static_cast<unsigned long long>(seed), code);
      std::fflush(stdout);
    }
  }
  if (gStopSignal != 0) exitCode = 128 + gStopSignal;
  return std::nullopt;
}

int BalanceMode::RunChild(AutoPlayer& bot, uint64_t seed, const std::function<bool()>& stop,
                          double capSeconds) {
  bot.options.continueWithAd = false;
  bot.options.continueWithGems = false;
  bot.options.restartAfterGameOver = false;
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
  // A character off the field can never be hit: the run ends there, marked.
  while (!ended && !bot.CurrentRun().leftField && gameSeconds < capSeconds && !stop()) {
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
  std::printf("%s\n", BalanceReport::FormatLine(result).c_str());
  std::fflush(stdout);
  return 0;
}
