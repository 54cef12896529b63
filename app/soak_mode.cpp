#include "app/soak_mode.h"
#include "engine/sanitizers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/alloc_counter.h"
#include "app/process_stats.h"
#include "engine/core.h"
#include "game/ads/ads_sdk.h"
#include "game/autoplay/auto_player.h"
#include "game/autoplay/bot_random.h"
#include "game/autoplay/random_input.h"
#include "game/autoplay/soak_monitor.h"
#include "game/services/game_services_sdk.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdk/ads_stand_in.h"
#include "platform/sdk/game_service_stand_in.h"

namespace {

using Status = GamesSdk::SavedGameRequestStatus;

// Apart from periods, each field counts the moods in which that failure was switched on, not how
// often the game ran into it.
struct ServiceCounts {
  int periods = 0, noFill = 0, loadError = 0, cannotShow = 0, failToShow = 0, closeEarly = 0;
  int signInRefused = 0, cloudFailing = 0, reportsFailing = 0;
};

// A new mood of the services for the next stretch of play.
void Shuffle(BotRandom& r, ServiceCounts& c) {
  ++c.periods;
  if (auto* ads = dynamic_cast<AdsStandIn*>(AdsSdk::Ads())) {
    AdsStandInOptions& o = ads->options;
    const float fill = r.Unit();
    // One draw picks among three rates: 0.4 gives 1.0, 0.7 gives 0.5 and 0.9 gives 0. Only the
    // last counts as no fill.
    o.fillRate = fill < 0.55f ? 1.0f : fill < 0.8f ? 0.5f : 0.0f;
    o.loadError = r.Chance(0.1f);
    o.cannotShow = r.Chance(0.1f);
    o.failToShow = r.Chance(0.1f);
    o.closeEarly = r.Chance(0.2f);
    c.noFill += o.fillRate == 0;
    c.loadError += o.loadError;
    c.cannotShow += o.cannotShow;
    c.failToShow += o.failToShow;
    c.closeEarly += o.closeEarly;
  }
  if (auto service = std::dynamic_pointer_cast<GameServiceStandIn>(GamesSdk::Get())) {
    GameServiceStandIn::Failures& f = service->failures;
    // Cleared first, so that a refusal from the previous mood does not last into this one when the
    // chance below fails.
    f.signIn.reset();
    if (r.Chance(0.3f))
      f.signIn =
          r.Chance(0.5f) ? GamesSdk::SignInStatus::Canceled : GamesSdk::SignInStatus::InternalError;
    const Status failures[] = {Status::TimeoutError, Status::InternalError,
                               Status::AuthenticationError};
    // Each cloud operation gets its own draw, so opening can fail while reading works, and a mood
    // may have several failures or none.
    const auto maybe = [&](std::optional<Status>& s) {
      s.reset();
      if (r.Chance(0.2f)) s = failures[r.Int(0, 3)];
    };
    maybe(f.open);
    maybe(f.commit);
    maybe(f.read);
    f.reports = r.Chance(0.2f);
    c.signInRefused += f.signIn.has_value();
    // Adds at most one per mood, however many of the three operations fail.
    c.cloudFailing += f.open || f.commit || f.read;
    c.reportsFailing += f.reports;
  }
}

// AddressSanitizer holds freed memory back in a quarantine (256 MB unless ASAN_OPTIONS says
// otherwise) that fills over hours of play; the memory check would take it for growth. The
// soak's tests set quarantine_size_mb=16 (cmake/RockfallSoak.cmake), well below
// SoakLimits::memoryGrowthMb.
bool QuarantineUnbounded() {
  // Looks just for the option's name in the variable; its value is not read. Without
  // AddressSanitizer the environment does not matter.
  if (!kAddressSanitizer) return false;
  const char* options = std::getenv("ASAN_OPTIONS");
  return !options || !std::strstr(options, "quarantine_size_mb");
}

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int SoakMode::Run(double gameSeconds, uint64_t seed, AutoPlayer& bot, RandomInput& chaos,
                  SoakMonitor& monitor, const std::function<bool()>& stop) {
  // The xor gives this generator a different seed from the one passed in, yet the same argument
  // still yields the same sequence.
  BotRandom random(seed ^ 0x50AC);
  ServiceCounts services;
  monitor.residentBytes = [] { return ProcessStats::ResidentBytes(); };
  if (QuarantineUnbounded())
    std::printf(
        "soak: note: under AddressSanitizer with its default quarantine (256 MB of freed memory "
        "held back) a long soak fails the memory check as the quarantine fills; run with "
        "ASAN_OPTIONS=quarantine_size_mb=16\n");
  // Continues by ad and by gems both come up: the bot's preference changes from run to run.
  bot.onRunEnd = [&bot, &random](const AutoPlayerRun&) {
    bot.options.continueWithAd = random.Chance(0.6f);
    bot.options.continueWithGems = random.Chance(0.8f);
  };
  // The first mood is set before any frame runs, which is why the loop's next shuffle waits until
  // 20 seconds have been played.
  Shuffle(random, services);
  // The bot waits longer on menus than when it plays alone, so the random input gets its turn
  // on every screen.
  bot.options.menuDelayMin = 0.8f;
  bot.options.menuDelayMax = 3.0f;
  chaos.options.meanGapSeconds = 1.2f;

  const double wallStart = ProcessStats::MonotonicSeconds();
  const uint64_t allocStart = AllocCounter::Count();
  // With nextMood at 0 the first frame already flips the random input. The clock is a double
  // because it adds up small float steps over hours.
  double played = 0, nextShuffle = 20, nextMood = 0;
  int64_t frames = 0;
  int calmStretches = 0;
  // A stop request ends the loop without a failure, so the run is then reported as passed with the
  // seconds it did play.
  while (played < gameSeconds && !stop()) {
    const float dt = HeadlessPlatform::FrameTime();
    Engine::Frame(dt);
    played += dt;
    ++frames;
    if (played >= nextShuffle) {
      // Measured from the current time: at 20 s, a draw of 5 puts the next shuffle at 35 s.
      nextShuffle = played + 10 + random.Range(0, 20);
      Shuffle(random, services);
    }
    // Stretches of random input alternate with calm ones, in which the bot's runs go on long
    // enough to reach later waves, continues and game overs.
    if (played >= nextMood) {
      // The new stretch is the opposite of the current state. Calm ones draw from a longer range,
      // 60 to 180 s against 30 to 90 s.
      const bool wild = !chaos.IsEnabled();
      chaos.SetEnabled(wild);
      calmStretches += !wild;
      nextMood = played + (wild ? random.Range(30, 90) : random.Range(60, 180));
    }
    // Tested after every frame, so the frame number printed below is the one after which the
    // failure was first seen.
    if (!monitor.Failure().empty()) break;
  }
  const double wall = ProcessStats::MonotonicSeconds() - wallStart;
  const SoakMonitor::Figures& m = monitor.GetFigures();
  const AutoPlayerStats& b = bot.Stats();
  const RandomInput::Counts& c = chaos.GetCounts();

  if (!monitor.Failure().empty()) {
    std::printf("soak: FAILED after %.0f of %.0f game seconds (frame %lld, scene load %d): %s\n",
                played, gameSeconds, static_cast<long long>(frames), m.sceneLoads,
                monitor.Failure().c_str());
    // Prints the seed as passed in, before the xor, and the full length asked for, so the same
    // command repeats the same draws.
    std::printf("soak: reproduce with: rockfall --headless --soak %.0f --seed %llu\n", gameSeconds,
                static_cast<unsigned long long>(seed));
    return 3;
  }
  std::printf("soak: passed - %.0f game seconds (%lld frames) in %.1f s wall, seed %llu\n", played,
              static_cast<long long>(frames), wall, static_cast<unsigned long long>(seed));
  std::printf("  scenes loaded %d; runs %d (%d to the game-over panel), deaths %d, best wave %d\n",
              m.sceneLoads, b.runsStarted, b.runsFinished, b.deaths, b.bestWave);
  std::printf("  continues: %d by ad, %d by gems, %d declined; restarts by the bot %d\n",
              b.continuesAd, b.continuesGems, b.continueSkips, b.restarts);
  std::printf("  bot: %d turns, %d presses, %d shields and %d speed boosts bought\n", b.turns,
              b.presses, b.shieldsBought, b.speedsBought);
  std::printf("  calm stretches without random input: %d\n", calmStretches);
  std::printf(
      "  random input: %d actions - %d taps, %d keys, %d presses (pause %d, restart %d, "
      "home %d, shop %d, picks/unlocks %d, continue by ad %d / gems %d, ads for gems %d)\n",
      c.actions, c.taps, c.keys, c.presses, c.pauses, c.restarts, c.homes, c.shops, c.picks,
      c.continuesAd, c.continuesGems, c.adsForGems);
  std::printf(
      "  services: %d moods - ads no fill %d, load error %d, cannot show %d, fail to show "
      "%d, close early %d; sign-in refused %d, cloud failing %d, reports failing %d\n",
      services.periods, services.noFill, services.loadError, services.cannotShow,
      services.failToShow, services.closeEarly, services.signInRefused, services.cloudFailing,
      services.reportsFailing);
  std::printf(
      "  objects: game scene settles at %zu (first) to %zu (max); live at most %zu; kept "
      "scene %zu..%zu; pool copies %zu every scene\n",
      m.firstSceneObjects, m.maxSceneObjects, m.maxLiveObjects, m.firstKept, m.maxKept,
      m.poolCopies);
  std::printf("  routines at most %zu, delayed calls at most %zu; %d checks\n", m.maxRoutines,
              m.maxCalls, m.checks);
  // The frame count can be zero, when no time was asked for or stop was true at once; the average
  // is then given as 0.
  std::printf(
      "  resident memory %.1f MB after warm-up, at most %.1f MB; %.1f allocations per "
      "frame\n",
      Mb(m.warmResident), Mb(m.maxResident),
      frames ? static_cast<double>(AllocCounter::Count() - allocStart) / frames : 0.0);
  return 0;
}
