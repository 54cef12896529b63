#include "app/balance_mode.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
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

  const double started = ProcessStats::MonotonicSeconds();
  std::mutex lock;
  BalanceReport report;
  std::vector<std::string> failed;
  std::set<uint64_t> answered;
  int done = 0;
  const int workers = std::min(jobs, o.runs);
  // Worker j plays every workers-th seed from the j-th on: runs are about as long on average,
  // and a longer one only delays its own worker.
  const auto worker = [&](int j) {
    std::string seeds;
    for (int i = j; i < o.runs; i += workers)
      seeds += (seeds.empty() ? "" : ",") + std::to_string(o.firstSeed + static_cast<uint64_t>(i));
    const std::string log = (fs::path(base) / fmt::format("worker-{}.log", j)).string();
    const auto onLine = [&](std::string_view line) {
      BalanceRun run;
      unsigned long long seed = 0;
      int code = 0;
      std::lock_guard<std::mutex> guard(lock);
      if (!line.empty() && line.front() == '{' && BalanceReport::ParseLine(std::string(line), run)) {
        report.Add(run);
        answered.insert(run.seed);
      } else if (std::sscanf(std::string(line).c_str(), "balance-failed %llu %d", &seed, &code) ==
                 2) {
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
    ProcessStats::RunChild(
        exe, {"--headless", "--balance-child", "--balance-seeds", seeds, "--data-dir", base}, log,
        code, onLine);
    if (code != 0) {
      std::lock_guard<std::mutex> guard(lock);
      failed.push_back(fmt::format("worker {} (exit code {}, log {})", j, code, log));
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < workers; ++j) threads.emplace_back(worker, j);
  for (std::thread& t : threads) t.join();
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
  std::error_code ec;
  if (failed.empty()) fs::remove_all(base, ec);
  return code;
}

std::optional<uint64_t> BalanceMode::ForkRuns(const std::vector<uint64_t>& seeds,
                                              std::string& dataDir, int& exitCode) {
  exitCode = 0;
  const std::string base = dataDir;
  for (const uint64_t seed : seeds) {
    // Nothing buffered may reach the pipe twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
      dataDir = (fs::path(base) / std::to_string(seed)).string();
      return seed;
    }
    int code = -1;
    if (pid > 0) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
