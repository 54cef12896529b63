/*
 * Turns the self-playing command-line modes into bound options, components on one kept scene
 * object and, for some modes, a frame loop of their own. AddOptions ties the fields to the parser,
 * and the other methods read those fields, so they belong after parsing. Install must come before
 * RunLoop, whose benchmark and soak branches dereference the component pointers it sets. The
 * start-up probe is the exception: it has a loop but needs no bot.
 */
#include "app/autoplay_cli.h"

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/balance_mode.h"
#include "app/bench_mode.h"
#include "app/soak_mode.h"
#include "engine/core.h"
#include "engine/data_file.h"
#include "game/autoplay/attract_mode.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/random_input.h"
#include "game/autoplay/soak_monitor.h"
#include "game/core/setup_default_value.h"

AutoplayCli::~AutoplayCli() {
  if (scratchDir_.empty()) return;
  std::error_code ec;
  // The error_code form reports failure without throwing a filesystem error, which must not leave
  // a destructor.
  std::filesystem::remove_all(scratchDir_, ec);
}

std::string AutoplayCli::ScratchDataDir() {
  if (!OwnsLoop()) return "";
  // Made on the first call and remembered, so later calls return the same directory.
  if (scratchDir_.empty()) {
    std::string dir = (std::filesystem::temp_directory_path() / "rockfall-run-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so dir holds the real name only
    // after it succeeds.
    if (mkdtemp(dir.data())) scratchDir_ = dir;
    // Removed when the process ends: its saves need not wait for the disk.
    if (!scratchDir_.empty()) DataFile::SetDurable(false);
  }
  return scratchDir_;
}

void AutoplayCli::AddOptions(CLI::App& app) {
  app.add_flag("--autoplay", autoplay_, "The game plays itself");
  // The range starts at 0, so the field's initial -1 can only mean that the option was not given.
  app.add_option("--attract", attract_,
                 "Seconds without input on the start menu before a demo plays (0: never; "
                 "default 30 with a window, never headless)")
      ->check(CLI::Range(0.0f, 3600.0f));
  app.add_flag("--bench", bench_,
               "With --headless --autoplay: measure and print the performance figures");
  app.add_option("--balance", balance_,
                 "Play N autoplay runs over the cores and print the balance report")
      ->check(CLI::Range(1, 100000));
  app.add_option("--balance-jobs", balanceJobs_, "Runs at a time for --balance (default: cores)")
      ->check(CLI::Range(1, 1024));
  app.add_option("--balance-png", balancePng_, "Where --balance writes its chart")
      ->type_name("FILE.png");
  app.add_option("--soak", soakSeconds_,
                 "Play SECONDS of game time with random input and random service answers, "
                 "checking that nothing leaks or gets stuck")
      ->check(CLI::Range(1.0, 1e9));
  // One launch of the start-up benchmark.
  app.add_flag("--bench-startup-probe", startupProbe_)->group("");
}

bool AutoplayCli::RunBalance(std::optional<uint64_t> firstSeed, int& exitCode) {
  // The option accepts 1 and up, so 0 means it was not given and the caller carries on with a
  // normal start.
  if (balance_ <= 0) return false;
  BalanceMode::Options o;
  o.runs = balance_;
  o.jobs = balanceJobs_;
  o.png = balancePng_;
  if (firstSeed) o.firstSeed = *firstSeed;
  exitCode = BalanceMode::Run(o);
  return true;
}

void AutoplayCli::Install(bool headless, uint64_t seed) {
  seed_ = seed;
  const bool soak = soakSeconds_ > 0;
  // Not given (-1) means on with a window and off headless; 0 is off in both; 45 is on even
  // headless.
  const bool attract = attract_ > 0 || (attract_ < 0 && !headless);
  const bool bot = autoplay_ || bench_ || soak || attract;
  // Comes before the early return because the start-up probe alone installs no bot but still needs
  // its output quiet.
  if (bench_ || soak || startupProbe_) Log::SetMinimumLevel(LogLevel::Error);
  if (!bot) return;

  SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
  KeepAcrossLoads(holder);
  bot_ = holder.AddComponent<AutoPlayer>();
  bot_->options.seed = seed;
  if (soak) {
    chaos_ = holder.AddComponent<RandomInput>();
    // Offset by one so the two do not start from the same seed: a game seed of 7 gives the bot 7
    // and the random input 8.
    chaos_->options.seed = seed + 1;
    monitor_ = holder.AddComponent<SoakMonitor>();
  } else if (attract && !autoplay_ && !bench_) {
    // Added only when no other mode drives the bot: a windowed --autoplay also has attract true by
    // default, yet must play at once rather than wait for an idle menu.
    attractMode_ = holder.AddComponent<AttractMode>();
    attractMode_->idleSeconds = attract_ > 0 ? attract_ : 30;
  }
}

void AutoplayCli::AfterBootLoaded() {
  // The start-up figure leaves out the boot screen's designed pause.
  if (startupProbe_)
    if (auto* setup = Scene::FindFirst<SetupDefaultValue>(true)) setup->showTime = 0;
}

bool AutoplayCli::OwnsLoop() const { return bench_ || startupProbe_ || soakSeconds_ > 0; }

int AutoplayCli::RunLoop(const std::function<bool()>& stop) {
  // The order settles combined options: the probe wins over the benchmark, and the benchmark over
  // the soak run.
  if (startupProbe_) return BenchMode::RunStartupProbe(stop);
  if (bench_) return BenchMode::Run(*bot_, stop);
  // Install creates all three components under this same soakSeconds_ > 0 condition, so the
  // pointers are set here.
  if (soakSeconds_ > 0) return SoakMode::Run(soakSeconds_, seed_, *bot_, *chaos_, *monitor_, stop);
  return 0;
}

void AutoplayCli::PrintSummary() const {
  // A bot may exist only for the attract demo, so its presence alone does not call for a summary.
  if (!bot_ || !autoplay_) return;
  const AutoPlayerStats& s = bot_->Stats();
  Log::Info(
      "AutoPlayer: {} runs ({} to game over), {} deaths, {} continues ({} declined), {} "
      "restarts, best wave {}, {:.0f} s in play, {} turns, {} presses, left the field {} (given "
      "up {})",
      s.runsStarted, s.runsFinished, s.deaths, s.continuesAd + s.continuesGems, s.continueSkips,
      s.restarts, s.bestWave, s.playSeconds, s.turns, s.presses, s.leftField, s.abandoned);
}
