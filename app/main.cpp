// rockfall: the game — a desktop window with sound, or headless for tests, soak runs and replays.

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "app/autoplay_cli.h"
#include "app/replay_cli.h"
#include "content/content.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/assets.h"
#include "engine/data_dir.h"
#include "engine/data_file.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/version.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/core/setup_default_value.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdk/ads_options.h"
#include "platform/sdk/services_options.h"
#include "platform/sdl/desktop_app.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/page_bridge.h"
#include "platform/web/web_app.h"
#endif

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int) { gStopSignal = 1; }

// One line per scene that goes live, so a log shows how far a run got.
class SceneLog : public EngineSystem {
 public:
  void SceneLoaded(Scene& scene) override {
    Log::Debug("rockfall: scene '{}' (build index {}) is live", scene.Name(), scene.BuildIndex());
  }
};

uint64_t SeedFromTime() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

int main(int argc, char** argv) {
  // Named, so that --help (and the man page made from it) says "rockfall", not the path run.
  CLI::App app{"Rockfall: run, dodge falling rocks, bank gems.", "rockfall"};
  app.set_version_flag("--version", std::string("rockfall ") + kGameVersion,
                       "Print the game's version and exit");
  bool headless = false;
  int64_t frames = 0;
  std::string dataDir;
  std::optional<uint64_t> seed;
  std::optional<int> fps;
  bool play = false;
  bool mute = false;
  app.add_flag("--headless", headless, "Run without a window or sound device");
  app.add_option("--frames", frames, "Run this many frames, then exit")->check(CLI::PositiveNumber);
  app.add_option("--data-dir", dataDir,
                 "Directory the game keeps its data in (default: $XDG_DATA_HOME/rockfall)")
      ->check([](const std::string& dir) {
        return dir.empty() ? std::string("must name a directory") : std::string();
      });
  app.add_option("--seed", seed, "Seed of the random generator (default: from the clock)");
  app.add_option("--fps", fps, "Target frame rate, overriding the boot scene's")
      ->check(CLI::IsMember({30, 60}));
  app.add_flag("--play", play, "Start a run as soon as the game scene is up");
  app.add_flag("--mute", mute, "No sound");
  bool verbose = false;
  app.add_flag("--verbose", verbose,
               "Also print the game's play-by-play (waves, panels, ads, service answers)");
  ReplayCli replayCli;
  replayCli.AddOptions(app);
  AutoplayCli autoplayCli;
  autoplayCli.AddOptions(app);
  AdsStandInOptions adsOptions;
  AddAdsOptions(app, adsOptions);
  ServicesStandInOptions servicesOptions;
  AddServicesOptions(app, servicesOptions);
  DesktopOptions desktopOptions;
  AddDesktopOptions(app, desktopOptions);
  CLI11_PARSE(app, argc, argv);
  if (verbose) Log::SetMinimumLevel(LogLevel::Debug);
  desktopOptions.mute = mute;
  if (int rc = 0; !replayCli.ApplyRecording(app, argc, argv, rc)) return rc;
  // Without its assets the game would open on an empty field and exit as if all went well (a
  // binary copied away from an install, a half-removed package): say where it looked instead.
  // (Only when nothing is there: a levels.json that cannot be read is reported below, saying why.)
  if (std::string bytes, why; Assets::ReadFile(Assets::PathOf("levels"), bytes, why) ==
                              Assets::ReadStatus::Missing) {
    const std::string text = "The game's assets are not in " + Assets::Root() +
                             " (no levels.json there). Reinstall the game, or point "
                             "ROCKFALL_ASSETS at its assets folder.";
    Log::Error("rockfall: {}", text);
    if (!headless) ShowErrorBox("Rockfall cannot find its assets", text);
    return 1;
  }
  if (const std::string problem = ServicesOptionsProblem(servicesOptions);
      !problem.empty() && !replayCli.Replaying()) {
    Log::Error("rockfall: {}", problem);
    return 2;
  }
  if (int rc = 0; autoplayCli.RunBalance(seed, rc)) return rc;
  if (autoplayCli.OwnsLoop()) headless = true;  // benchmarks and soak runs

  if (dataDir.empty()) dataDir = autoplayCli.ScratchDataDir();  // never the player's own data
  if (dataDir.empty()) dataDir = LocalPrefs::DefaultDataDir();
  // A player's session is recorded in memory (the best run is saved from it); the modes that
  // play by themselves in a scratch directory, and a screenshot run, are not.
  const bool recordSession =
      !autoplayCli.OwnsLoop() && (!headless || desktopOptions.screenshot.empty());
  if (!replayCli.Begin(dataDir, recordSession)) return 1;

  // A second game on the same data is refused rather than run unsaved: a player would not
  // notice that a run there counts for nothing until it had.
  const DataDir::OpenResult data = DataDir::Open(dataDir);
  if (data.state == DataDir::State::Busy) {
    const std::string text = data.error + ". Close it first, or start this one with --data-dir.";
    Log::Error("rockfall: {}", text);
    if (!headless) {
      std::string sentence = text;
      sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
      ShowErrorBox("Rockfall is already running", sentence);
    }
    return 1;
  }
  const bool saving = data.state == DataDir::State::Ready;
  if (!saving) {
    Log::Error("rockfall: {}. Playing without saving: nothing of this session is kept.",
               data.error);
    DataFile::Notify("The data directory cannot be used: nothing of this session is saved");
    dataDir.clear();  // every store in memory
  }
  DeclareStoredKeys();
  LocalPrefs::Open(saving ? (std::filesystem::path(dataDir) / "prefs.json").string() : "");

  const uint64_t usedSeed = seed ? *seed : SeedFromTime();
  Random::Seed(usedSeed);
  replayCli.Seeded(usedSeed);
  Log::Info("rockfall: version {}, seed {}, assets in {}", kGameVersion, usedSeed, Assets::Root());

  Audio::SetMasterMute(mute);
  // The game scene's menu starts the run by itself when a run was started before.
  if (play) GlobalValue::isPlayed = true;

  // No player answers the consent form or closes an ad in a headless run (nor in the replay of
  // one, even in a window).
  const bool gameHeadless = replayCli.GameRunsHeadless(headless);
  if (gameHeadless) adsOptions.autoMode = true;
  InstallAdsStandIns(adsOptions, dataDir);
  InstallServicesStandIns(servicesOptions, dataDir, replayCli.Replaying());

  SceneLog sceneLog;
  Engine::AddSystem(&sceneLog);
  // Headless or muted, no device plays them.
  RegisterContent(/*synthesiseSounds=*/!headless && !mute);
  // Without its levels or characters there is no game to play: stop, saying which file.
  if (const std::string broken = RequiredAssetsError(); !broken.empty()) {
    Log::Error("rockfall: cannot start: {}", broken);
    if (!headless) ShowErrorBox("Rockfall cannot start", broken);
    Engine::RemoveSystem(&sceneLog);
    return 1;
  }
  autoplayCli.Install(gameHeadless, usedSeed);
  if (!Scenes::Load("boot")) return 1;
  autoplayCli.AfterBootLoaded();
  if (fps)
    if (auto* setup = Scene::FindFirst<SetupDefaultValue>(true))
      setup->setFPS = *fps == 60 ? FPSType::FPS_60 : FPSType::FPS_30;

  // Whatever ends the session: the stand-ins' workers stop, and the exit code says whether all
  // of it was saved.
  const auto finish = [&](int rc) {
    Engine::RemoveSystem(&sceneLog);
    ShutdownServicesStandIns();
    const bool saved = LocalPrefs::Flush() && saving;
    return saved || rc != 0 ? rc : 1;
  };

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  HeadlessPlatform platform;
  platform.stopRequested = [] { return gStopSignal != 0; };
  if (!headless) {
    desktopOptions.stopRequested = platform.stopRequested;
    replayCli.Attach(desktopOptions, frames);
    const auto finishWindow = [&](int rc) { return finish(replayCli.Finish() ? rc : 1); };
#ifdef __EMSCRIPTEN__
    PageBridge::SetFlush([] { FlushServicesStandIns(); });
    PageBridge::SetGameStatus([] {
      const GameManager* gm = GameManager::Instance;
      return PageBridge::GameStatus{gm ? static_cast<int>(gm->State) : -1, GlobalValue::GemsAll(),
                                    GlobalValue::BestScore()};
    });
    // The browser runs the frames; `finishWindow` runs when they end.
    return RunInBrowser(desktopOptions, frames, dataDir, finishWindow);
#else
    return finishWindow(RunDesktop(desktopOptions, frames, dataDir));
#endif
  }
  if (!desktopOptions.screenshot.empty())
    return finish(RunHeadlessWithScreenshot(desktopOptions, static_cast<int>(frames)));
  if (autoplayCli.OwnsLoop()) {
    return finish(autoplayCli.RunLoop(platform.stopRequested));
  }
  // The window's reactions to focus changes, which a replay of a window run delivers.
  InstallFocusHandlers(nullptr);
  replayCli.Attach(platform, frames);
  const int64_t ran = platform.Run(frames);
  if (const GameManager* gm = GameManager::Instance)
    Log::Info("rockfall: ran {} frames at {} fps; scene '{}', game state {}, {} listeners", ran,
              Time::TargetFrameRate(), Engine::ActiveScene().Name(), static_cast<int>(gm->State),
              gm->listeners.size());
  else
    Log::Info("rockfall: ran {} frames at {} fps; scene '{}'", ran, Time::TargetFrameRate(),
              Engine::ActiveScene().Name());

  autoplayCli.PrintSummary();
  const bool replayed = replayCli.Finish();
  return finish(replayed ? 0 : 1);
}
