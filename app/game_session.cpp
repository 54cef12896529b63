#include "app/game_session.h"

#include <chrono>
#include <csignal>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/data_dir.h"
#include "engine/data_file.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/version.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/core/setup_default_value.h"
#include "platform/headless/headless_platform.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/page_bridge.h"
#include "platform/web/web_app.h"
#endif

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int) { gStopSignal = 1; }

uint64_t SeedFromTime() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// The best run beside the game: a session of its own, in the world it was opened in.
class WatchedSession : public WatchedRun {
 public:
  void Finish() override { session.FinishWatching(); }
  GameSession session;
};

}  // namespace

void GameSession::SceneLog::SceneLoaded(Scene& scene) {
  Log::Debug("rockfall: scene '{}' (build index {}) is live", scene.Name(), scene.BuildIndex());
}

GameSession::GameSession() {
  // Named, so that --help (and the man page made from it) says "rockfall", not the path run.
  app_.set_version_flag("--version", std::string("rockfall ") + kGameVersion,
                        "Print the game's version and exit");
  app_.add_flag("--headless", headless_, "Run without a window or sound device");
  app_.add_option("--frames", frames_, "Run this many frames, then exit")
      ->check(CLI::PositiveNumber);
  app_.add_option("--data-dir", dataDir_,
                  "Directory the game keeps its data in (default: $XDG_DATA_HOME/rockfall)")
      ->check([](const std::string& dir) {
        return dir.empty() ? std::string("must name a directory") : std::string();
      });
  app_.add_option("--seed", seed_, "Seed of the random generator (default: from the clock)");
  app_.add_option("--fps", fps_, "Target frame rate, overriding the boot scene's")
      ->check(CLI::IsMember({30, 60}));
  app_.add_flag("--play", play_, "Start a run as soon as the game scene is up");
  app_.add_flag("--mute", mute_, "No sound");
  app_.add_flag("--verbose", verbose_,
                "Also print the game's play-by-play (waves, panels, ads, service answers)");
  replayCli_.AddOptions(app_);
  autoplayCli_.AddOptions(app_);
  AddAdsOptions(app_, adsOptions_);
  AddServicesOptions(app_, servicesOptions_);
  AddDesktopOptions(app_, desktopOptions_);
}

GameSession::~GameSession() {
  if (sceneLogAdded_) Engine::RemoveSystem(&sceneLog_);
}

void GameSession::ShowError(const std::string& title, const std::string& text) const {
  // A watched run says why in the log: the game's window is the one in front.
  if (!headless_ && !watcher_) ShowErrorBox(title, text);
}

bool GameSession::Parse(int argc, char** argv, int& rc) {
  rc = 0;
  try {
    app_.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    rc = app_.exit(e);
    return false;
  }
  // The log is the process's: the game's own options say how much of it is shown.
  if (verbose_ && !watcher_) Log::SetMinimumLevel(LogLevel::Debug);
  desktopOptions_.mute = mute_;
  return replayCli_.ApplyRecording(app_, argc, argv, rc);
}

bool GameSession::Start(int& rc) {
  rc = 1;
  // Without its assets the game would open on an empty field and exit as if all went well (a
  // binary copied away from an install, a half-removed package): say where it looked instead.
  // (Only when nothing is there: a levels.json that cannot be read is reported below, saying why.)
  if (std::string bytes, why; Assets::ReadFile(Assets::PathOf("levels"), bytes, why) ==
                              Assets::ReadStatus::Missing) {
    const std::string text = "The game's assets are not in " + Assets::Root() +
                             " (no levels.json there). Reinstall the game, or point "
                             "ROCKFALL_ASSETS at its assets folder.";
    Log::Error("rockfall: {}", text);
    ShowError("Rockfall cannot find its assets", text);
    return false;
  }
  if (const std::string problem = ServicesOptionsProblem(servicesOptions_);
      !problem.empty() && !replayCli_.Replaying()) {
    Log::Error("rockfall: {}", problem);
    rc = 2;
    return false;
  }
  if (!watcher_ && autoplayCli_.RunBalance(seed_, rc)) return false;
  if (autoplayCli_.OwnsLoop()) headless_ = true;  // benchmarks and soak runs

  if (dataDir_.empty()) dataDir_ = autoplayCli_.ScratchDataDir();  // never the player's own data
  if (dataDir_.empty()) dataDir_ = LocalPrefs::DefaultDataDir();
  // A player's session is recorded in memory (the best run is saved from it); the modes that
  // play by themselves in a scratch directory, and a screenshot run, are not.
  const bool recordSession =
      !autoplayCli_.OwnsLoop() && (!headless_ || desktopOptions_.screenshot.empty());
  rc = 1;
  if (!replayCli_.Begin(dataDir_, recordSession)) return false;

  // A second game on the same data is refused rather than run unsaved: a player would not
  // notice that a run there counts for nothing until it had.
  const DataDir::OpenResult data = DataDir::Open(dataDir_);
  if (data.state == DataDir::State::Busy) {
    const std::string text = data.error + ". Close it first, or start this one with --data-dir.";
    Log::Error("rockfall: {}", text);
    std::string sentence = text;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    ShowError("Rockfall is already running", sentence);
    return false;
  }
  saving_ = data.state == DataDir::State::Ready;
  if (!saving_) {
    Log::Error("rockfall: {}. Playing without saving: nothing of this session is kept.",
               data.error);
    DataFile::Notify("The data directory cannot be used: nothing of this session is saved");
    dataDir_.clear();  // every store in memory
  }
  DeclareStoredKeys();
  LocalPrefs::Open(saving_ ? (std::filesystem::path(dataDir_) / "prefs.json").string() : "");

  usedSeed_ = seed_ ? *seed_ : SeedFromTime();
  Random::Seed(usedSeed_);
  replayCli_.Seeded(usedSeed_);
  Log::Info("rockfall: version {}, seed {}, assets in {}", kGameVersion, usedSeed_,
            Assets::Root());

  Audio::SetMasterMute(mute_);
  // The game scene's menu starts the run by itself when a run was started before.
  if (play_) GlobalValue::isPlayed = true;

  // No player answers the consent form or closes an ad in a headless run (nor in the replay of
  // one, even in a window).
  gameHeadless_ = replayCli_.GameRunsHeadless(headless_);
  if (gameHeadless_) adsOptions_.autoMode = true;
  InstallAdsStandIns(adsOptions_, dataDir_);
  InstallServicesStandIns(servicesOptions_, dataDir_, replayCli_.Replaying());

  Engine::AddSystem(&sceneLog_);
  sceneLogAdded_ = true;
  // Headless, muted or watched beside the game, no device plays them.
  RegisterContent(/*synthesiseSounds=*/!headless_ && !mute_ && !watcher_);
  // Without its levels or characters there is no game to play: stop, saying which file.
  if (const std::string broken = RequiredAssetsError(); !broken.empty()) {
    Log::Error("rockfall: cannot start: {}", broken);
    ShowError("Rockfall cannot start", broken);
    return false;
  }
  autoplayCli_.Install(gameHeadless_, usedSeed_);
  if (!Scenes::Load("boot")) return false;
  autoplayCli_.AfterBootLoaded();
  if (fps_)
    if (auto* setup = Scene::FindFirst<SetupDefaultValue>(true))
      setup->setFPS = *fps_ == 60 ? FPSType::FPS_60 : FPSType::FPS_30;
  rc = 0;
  return true;
}

int GameSession::Finish(int rc) {
  if (sceneLogAdded_) Engine::RemoveSystem(&sceneLog_);
  sceneLogAdded_ = false;
  ShutdownServicesStandIns();
  const bool saved = LocalPrefs::Flush() && saving_;
  return saved || rc != 0 ? rc : 1;
}

int GameSession::Main(int argc, char** argv) {
  int rc = 0;
  if (!Parse(argc, argv, rc)) return rc;
  if (!Start(rc)) {
    if (sceneLogAdded_) Engine::RemoveSystem(&sceneLog_);
    sceneLogAdded_ = false;
    return rc;
  }

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  HeadlessPlatform platform;
  platform.stopRequested = [] { return gStopSignal != 0; };
  if (!headless_) {
    desktopOptions_.stopRequested = platform.stopRequested;
    replayCli_.Attach(desktopOptions_, frames_);
    const auto finishWindow = [this](int code) { return Finish(replayCli_.Finish() ? code : 1); };
#ifdef __EMSCRIPTEN__
    PageBridge::SetFlush([] { FlushServicesStandIns(); });
    PageBridge::SetGameStatus([] {
      const GameManager* gm = GameManager::Instance;
      return PageBridge::GameStatus{gm ? static_cast<int>(gm->State) : -1, GlobalValue::GemsAll(),
                                    GlobalValue::BestScore()};
    });
    // The browser runs the frames; `finishWindow` runs when they end.
    return RunInBrowser(desktopOptions_, frames_, dataDir_, finishWindow);
#else
    desktopOptions_.openWatched = [](const std::string& path) -> std::unique_ptr<WatchedRun> {
      auto run = std::make_unique<WatchedSession>();
      if (!run->session.StartWatching(path, *run)) {
        // A best run recorded before the game's assets changed: without a box, a player who
        // started the game from a launcher would see WATCH BEST RUN do nothing.
        if (std::string text = run->session.Refusal(); !text.empty()) {
          text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
          ShowErrorBox("Rockfall cannot show the best run", text);
        }
        return nullptr;
      }
      return run;
    };
    return finishWindow(RunDesktop(desktopOptions_, frames_, dataDir_));
#endif
  }
  if (!desktopOptions_.screenshot.empty())
    return Finish(RunHeadlessWithScreenshot(desktopOptions_, static_cast<int>(frames_)));
  if (autoplayCli_.OwnsLoop()) return Finish(autoplayCli_.RunLoop(platform.stopRequested));
  // The window's reactions to focus changes, which a replay of a window run delivers.
  InstallFocusHandlers(nullptr);
  replayCli_.Attach(platform, frames_);
  const int64_t ran = platform.Run(frames_);
  if (const GameManager* gm = GameManager::Instance)
    Log::Info("rockfall: ran {} frames at {} fps; scene '{}', game state {}, {} listeners", ran,
              Time::TargetFrameRate(), Engine::ActiveScene().Name(), static_cast<int>(gm->State),
              gm->listeners.size());
  else
    Log::Info("rockfall: ran {} frames at {} fps; scene '{}'", ran, Time::TargetFrameRate(),
              Engine::ActiveScene().Name());

  autoplayCli_.PrintSummary();
  const bool replayed = replayCli_.Finish();
  return Finish(replayed ? 0 : 1);
}

bool GameSession::StartWatching(const std::string& path, WatchedRun& run) {
  watcher_ = true;
  // The game's terminal is the player's: the watched game says only what goes wrong.
  Log::SetWorldMinimumLevel(LogLevel::Error);
  // As `rockfall --replay=<path>`: one argument, so that no path can read as another option.
  std::string program = "rockfall", replay = "--replay=" + path;
  std::vector<char*> argv = {program.data(), replay.data(), nullptr};
  int rc = 0;
  if (!Parse(2, argv.data(), rc) || !Start(rc)) return false;  // the host says it
  // Its digest goes into the log: stdout is the game's, and says the game's digest.
  replayCli_.digestOnStdout = false;
  // The recording delivers the focus changes of its session; its own window's are not
  // given to it (nor is there a sound device to mute).
  InstallFocusHandlers(nullptr);
  replayCli_.Attach(desktopOptions_, frames_);
  run.options = desktopOptions_;
  run.frames = frames_;
  return true;
}

void GameSession::FinishWatching() {
  Finish(replayCli_.Finish() ? 0 : 1);
  InstallFocusHandlers(nullptr);
}
