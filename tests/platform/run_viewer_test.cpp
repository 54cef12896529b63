// A recorded run watched in a second window of the game's own loop, in a world of its own
// (SDL's dummy driver): the viewer's frames and events never reach the game, whose session
// still replays into its recorded state; the fast-forward goes in slices; the viewer ends at
// its window's close, at Esc in its window, or at its recording's end, and its world goes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "content/content.h"
#include "engine/app_focus.h"
#include "engine/audio.h"
#include "engine/replay_player.h"
#include "engine/replay_recorder.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/desktop_app.h"
#include "platform/sdl/desktop_platform.h"
#include "platform/sdl/run_viewer.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr uint64_t kGameSeed = 31;
constexpr uint64_t kWatchedSeed = 77;
constexpr float kFrame = 1.0f / 30;

GameState State() { return GameManager::Instance ? GameManager::Instance->State : GameState::Menu; }

Vec2 CentreOf(const char* name) {
  SceneObject* o = Scene::FindByName(name, false);
  EXPECT_NE(o, nullptr) << name;
  return o ? UiRect::RectOf(*o).Center() : Vec2{};
}

// The game from nothing in the current world, as the app starts it.
void Boot(uint64_t seed) {
  Random::Seed(seed);
  InstallFocusHandlers(nullptr);
  RegisterContent(/*synthesiseSounds=*/false);
  ASSERT_TRUE(Scenes::Load("boot"));
}

// A headless session of its own world that starts a run and turns: the best run to watch.
Replay RecordWatchedRun() {
  World world;
  const WorldScope scope(world);
  Boot(kWatchedSeed);
  ReplayRecorder recorder;
  recorder.Start(kWatchedSeed, {"--headless=true"}, {});
  HeadlessPlatform headless;
  headless.afterFrame = [&recorder] { recorder.AfterFrame(); };
  for (int i = 0; i < 300 && !GameManager::Instance; ++i) headless.Run(1);
  EXPECT_NE(GameManager::Instance, nullptr);
  headless.Run(30);
  const int64_t runStart = recorder.FramesRecorded() + 1;
  UiInput::Tap(CentreOf("PlayButton"));
  headless.Run(40);
  UiInput::KeyPressed("Space");
  headless.Run(40);
  recorder.Stop();
  Replay replay = recorder.Snapshot();
  replay.runStart = runStart;
  return replay;
}

// What the app sets up for watching, reduced to the replay: in the world current when opened.
class WatchedReplay : public WatchedRun {
 public:
  WatchedReplay(const Replay& replay, std::string* verdict)
      : player_(replay), verdict_(verdict) {
    Boot(replay.seed);
    player_.Start();
    options.width = 640;
    options.height = 360;
    options.replayFrameTime = [this] { return player_.NextFrameTime(); };
    options.fastForwardFrames = replay.runStart - 1;
    options.watchCaption = "REPLAY \u00b7 TEST";
    frames = player_.FrameCount();
  }
  ~WatchedReplay() override { player_.Stop(); }
  void Finish() override {
    if (!player_.Finished()) {
      *verdict_ = "stopped at frame " + std::to_string(player_.FramesFed());
      return;
    }
    player_.DeliverEvents();
    player_.Stop();
    std::string error;
    *verdict_ = player_.Verify(error) ? "matched" : error;
  }

 private:
  ReplayPlayer player_;
  std::string* verdict_;
};

class RunViewerTest : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    watched_ = new Replay(RecordWatchedRun());
  }
  static void TearDownTestSuite() {
    delete watched_;
    watched_ = nullptr;
  }

  void SetUp() override {
    EngineTest::SetUp();
    LocalPrefs::Close();
    LocalPrefs::DeleteAll();
    GlobalValue::ResetInMemory();
    Audio::ClearStarted();
    AppFocus::Reset();
    Boot(kGameSeed);
  }
  void TearDown() override {
    AppFocus::Reset();
    GlobalValue::ResetInMemory();
    EngineTest::TearDown();
  }

  // The viewer as the desktop app wires it beside the game's window.
  void Wire(DesktopPlatform& game, RunViewer& viewer) {
    DesktopOptions options;
    options.width = 640;
    options.height = 360;
    std::string error;
    ASSERT_TRUE(game.Open(options, &error)) << error;
    game.waitFrameTime = false;
    game.frameTime = [] { return kFrame; };
    game.routeEvent = [&viewer](const SDL_Event& e) { return viewer.Take(e); };
    game.betweenFrames = [&viewer] { viewer.Step(); };
    // One recorded frame's time passes at each of the game's frames.
    viewer.clock = [this] { return clock_; };
    game.afterFrame = [this, after = game.afterFrame] {
      clock_ += kFrame;
      if (after) after();
    };
  }
  WatchOpener Opener() {
    return [this](const std::string&) -> std::unique_ptr<WatchedRun> {
      ++opened_;
      return std::make_unique<WatchedReplay>(*watched_, &verdict_);
    };
  }

  static void PushWindowEvent(Uint32 windowId, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = windowId;
    SDL_PushEvent(&e);
  }
  static void PushKey(Uint32 windowId, SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.windowID = windowId;
    SDL_PushEvent(&e);
  }
  static Uint32 ViewerWindow() {
    // The newest window: the viewer's, opened after the game's.
    Uint32 newest = 0;
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_GetWindowFromID(id)) newest = id;
    return newest;
  }

  static inline Replay* watched_ = nullptr;
  double clock_ = 0;
  int opened_ = 0;
  std::string verdict_;
};

TEST_F(RunViewerTest, TheGamesSessionReplaysIntoItsStateAfterAViewerCameAndWent) {
  ReplayRecorder recorder;
  recorder.Start(kGameSeed, {}, {});
  {
    RunViewer viewer(Opener());
    DesktopPlatform game;
    Wire(game, viewer);
    game.afterFrame = [this, &recorder] {
      clock_ += kFrame;
      recorder.AfterFrame();
    };
    for (int i = 0; i < 300 && !GameManager::Instance; ++i) game.Run(1);
    ASSERT_NE(GameManager::Instance, nullptr);
    PushWindowEvent(game.WindowId(), SDL_WINDOWEVENT_FOCUS_GAINED);
    game.Run(30);

    ASSERT_TRUE(viewer.Watch("best-run.rfreplay"));
    EXPECT_FALSE(viewer.Watch("best-run.rfreplay"));  // one at a time
    game.Run(2);
    ASSERT_TRUE(viewer.Showing());
    const Uint32 viewerId = ViewerWindow();
    ASSERT_NE(viewerId, game.WindowId());
    // The viewer's world is its own: it has a game manager of its own, and the game's is there.
    GameManager* gameManager = GameManager::Instance;
    {
      const WorldScope scope(*viewer.ShownWorld());
      EXPECT_NE(GameManager::Instance, gameManager);
    }
    UiInput::Tap(CentreOf("PlayButton"));
    game.Run(45);
    ASSERT_EQ(State(), GameState::Playing);
    const int64_t viewerFrames = viewer.FramesRun();
    EXPECT_GT(viewerFrames, 45);

    // Esc in the viewer's window ends the viewer, and does not pause the game.
    PushKey(viewerId, SDLK_ESCAPE);
    EXPECT_EQ(game.Run(5), 5);
    EXPECT_FALSE(viewer.Showing());
    EXPECT_EQ(verdict_, "stopped at frame " + std::to_string(viewerFrames + 1));
    EXPECT_EQ(State(), GameState::Playing);

    // Again, and its window closed this time: the game plays on.
    ASSERT_TRUE(viewer.Watch("best-run.rfreplay"));
    game.Run(20);
    ASSERT_TRUE(viewer.Showing());
    PushWindowEvent(ViewerWindow(), SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(game.Run(20), 20);
    EXPECT_FALSE(viewer.Showing());
    // A key of the game's own window still reaches the game.
    PushKey(game.WindowId(), SDLK_ESCAPE);
    game.Run(5);
    EXPECT_EQ(State(), GameState::Pause);
    PushKey(game.WindowId(), SDLK_ESCAPE);
    game.Run(20);
  }
  recorder.Stop();
  EXPECT_EQ(opened_, 2);
  const Replay recorded = recorder.Snapshot();

  // Replayed alone from nothing, the game ends where it did beside the viewer.
  Engine::Reset();
  LocalPrefs::Close();
  LocalPrefs::DeleteAll();
  GlobalValue::ResetInMemory();
  Audio::ClearStarted();
  AppFocus::Reset();
  Boot(kGameSeed);
  ReplayPlayer player(recorded);
  player.Start();
  HeadlessPlatform headless;
  headless.frameTime = [&player] { return player.NextFrameTime(); };
  headless.Run(player.FrameCount());
  player.DeliverEvents();
  player.Stop();
  std::string error;
  EXPECT_TRUE(player.Verify(error)) << error;
}

TEST_F(RunViewerTest, TheFastForwardGoesInSlicesAndTheRunEndsInItsRecordedState) {
  ASSERT_GT(watched_->runStart, 40);
  RunViewer viewer(Opener());
  DesktopPlatform game;
  Wire(game, viewer);
  // Each reading of the viewer's clock a millisecond later: a step's slice holds a few frames.
  viewer.clock = [this] { return clock_ += 0.001; };
  viewer.sliceSeconds = 0.008;
  ASSERT_TRUE(viewer.Watch("best-run.rfreplay"));
  game.Run(1);
  ASSERT_TRUE(viewer.Showing());
  EXPECT_GT(viewer.FramesRun(), 0);
  EXPECT_LE(viewer.FramesRun(), 10);
  World* world = viewer.ShownWorld();
  ASSERT_NE(world, nullptr);
  // Then to the end of its recording, with the game's frames between.
  for (int i = 0; i < 2000 && viewer.Showing(); ++i) {
    clock_ += kFrame;
    game.Run(1);
  }
  EXPECT_FALSE(viewer.Showing());
  EXPECT_EQ(viewer.ShownWorld(), nullptr);
  EXPECT_EQ(verdict_, "matched");
}

TEST_F(RunViewerTest, ARunThatCannotBeSetUpOpensNoWindowAndTheNextOneMay) {
  int asked = 0;
  RunViewer viewer([&](const std::string&) -> std::unique_ptr<WatchedRun> {
    return ++asked == 1 ? nullptr : std::make_unique<WatchedReplay>(*watched_, &verdict_);
  });
  DesktopPlatform game;
  Wire(game, viewer);
  ASSERT_TRUE(viewer.Watch("broken.rfreplay"));
  game.Run(1);
  EXPECT_FALSE(viewer.Showing());
  EXPECT_EQ(ViewerWindow(), game.WindowId());
  ASSERT_TRUE(viewer.Watch("best-run.rfreplay"));
  game.Run(1);
  EXPECT_TRUE(viewer.Showing());
  viewer.Close();  // as the game's end does
  EXPECT_FALSE(viewer.Showing());
  EXPECT_EQ(verdict_.rfind("stopped at frame", 0), 0u);
  // A host without an opener offers no viewer.
  RunViewer none{WatchOpener()};
  EXPECT_FALSE(none.Watch("best-run.rfreplay"));
}

}  // namespace
