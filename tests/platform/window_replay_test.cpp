// The real game recorded through the window's loop (SDL's dummy driver, scripted SDL
// events, fixed but uneven frame times) plays back headless into the same state, and a
// headless recording plays back through the window's watching loop into the same state while
// live input is kept out.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "engine/audio.h"
#include "engine/replay_player.h"
#include "engine/replay_recorder.h"
#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/ui/controller_ui.h"
#include "platform/headless/headless_platform.h"
#include "engine/app_focus.h"
#include "platform/sdl/desktop_app.h"
#include "platform/sdl/desktop_platform.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr uint64_t kSeed = 31;

class WindowReplayTest : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    // No display here; SDL's dummy driver is asked for, so the window opens on it (its
    // offscreen driver would load EGL, whose allocations the leak checker reports).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }

  void TearDown() override {
    AppFocus::Reset();
    GlobalValue::ResetInMemory();
    EngineTest::TearDown();
  }

  // The game from nothing, as the app starts it: the boot scene loaded, no frame run yet.
  static void FreshStart() {
    Engine::Reset();
    LocalPrefs::Close();
    LocalPrefs::DeleteAll();
    Time::SetScale(1);
    GlobalValue::ResetInMemory();
    Audio::ClearStarted();
    AppFocus::Reset();
    Random::Seed(kSeed);
    InstallFocusHandlers(nullptr);
    RegisterContent();
    ASSERT_TRUE(Scenes::Load("boot"));
  }

  static void OpenWindow(DesktopPlatform& window) {
    DesktopOptions options;
    options.width = 640;
    options.height = 360;
    std::string error;
    ASSERT_TRUE(window.Open(options, &error)) << error;
    window.waitFrameTime = false;
  }

  // Uneven frame times, as a real window has them, the same on every machine.
  static std::function<float()> UnevenFrames() {
    return [i = 0]() mutable {
      static const float kTimes[] = {1.0f / 30, 0.031f, 0.036f, 1.0f / 30, 0.052f, 1.0f / 30};
      return kTimes[i++ % 6];
    };
  }

  static Vec2 CentreOf(const char* name) {
    SceneObject* o = Scene::FindByName(name, false);
    EXPECT_NE(o, nullptr) << name;
    return o ? UiRect::RectOf(*o).Center() : Vec2{};
  }

  static void PushClick(DesktopPlatform& window, Vec2 reference) {
    const SDL_FPoint p = window.Input().Mapping().ToPixels(reference);
    SDL_Event e{};
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(p.x);
    e.button.y = static_cast<Sint32>(p.y);
    e.type = SDL_MOUSEBUTTONDOWN;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
  }
  static void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  static void PushWindowEvent(DesktopPlatform& window, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(window.Window());
    SDL_PushEvent(&e);
  }

  static GameState State() {
    return GameManager::Instance ? GameManager::Instance->State : GameState::Menu;
  }

  // Plays `replay` headless from a fresh start; the error when it does not end as recorded.
  static std::string PlayHeadless(const Replay& replay) {
    FreshStart();
    ReplayPlayer player(replay);
    player.Start();
    HeadlessPlatform headless;
    headless.frameTime = [&player] { return player.NextFrameTime(); };
    headless.Run(player.FrameCount());
    player.DeliverEvents();
    player.Stop();
    std::string error;
    return player.Verify(error) ? "" : error;
  }
};

TEST_F(WindowReplayTest, ARunPlayedInTheWindowReplaysHeadlessIntoTheSameState) {
  FreshStart();
  ReplayRecorder recorder;
  recorder.Start(kSeed, {}, {});
  {
    DesktopPlatform window;
    OpenWindow(window);
    window.frameTime = UnevenFrames();
    window.afterFrame = [&recorder] { recorder.AfterFrame(); };
    // Up to the start menu, where the window draws the game scene for a while.
    for (int i = 0; i < 300 && !GameManager::Instance; ++i) window.Run(1);
    ASSERT_NE(GameManager::Instance, nullptr);
    // The dummy window never has the focus; as if the player clicked into it.
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    window.Run(40);
    PushClick(window, CentreOf("PlayButton"));
    window.Run(45);
    ASSERT_EQ(State(), GameState::Playing);
    PushKey(SDLK_SPACE);  // a turn
    window.Run(20);
    PushClick(window, {700, 500});  // a tap on the field: another turn
    window.Run(20);
    // Away from the window: the run pauses between frames, not through the input.
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    window.Run(15);
    ASSERT_EQ(State(), GameState::Pause);
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    PushKey(SDLK_ESCAPE);  // resume
    window.Run(40);
    ASSERT_EQ(State(), GameState::Playing);
  }
  recorder.Stop();
  const Replay recorded = recorder.Snapshot();
  EXPECT_GE(recorded.inputs.size(), 5u);
  EXPECT_THAT(recorded.events, ::testing::Contains(::testing::Field(
                                   &ReplayEvent::name, std::string(AppFocus::kLostEvent))));

  // Through the file, as the command line does it.
  Replay parsed;
  std::string error;
  ASSERT_TRUE(Replay::Parse(recorded.Serialize(), parsed, error)) << error;
  EXPECT_EQ(PlayHeadless(parsed), "");
  EXPECT_EQ(State(), GameState::Playing);
}

TEST_F(WindowReplayTest, AHeadlessRecordingPlaysInTheWatchingWindowWithoutLiveInput) {
  FreshStart();
  ReplayRecorder recorder;
  recorder.Start(kSeed, {"--headless=true"}, {});
  HeadlessPlatform headless;
  headless.afterFrame = [&recorder] { recorder.AfterFrame(); };
  for (int i = 0; i < 300 && !GameManager::Instance; ++i) headless.Run(1);
  ASSERT_NE(GameManager::Instance, nullptr);
  headless.Run(30);
  const int64_t runStart = recorder.FramesRecorded() + 1;
  UiInput::Tap(CentreOf("PlayButton"));
  headless.Run(60);
  ASSERT_EQ(State(), GameState::Playing);
  UiInput::KeyPressed("Space");
  headless.Run(30);
  recorder.Stop();
  Replay recorded = recorder.Snapshot();
  recorded.runStart = runStart;

  FreshStart();
  ReplayPlayer player(recorded);
  player.Start();
  int64_t ran = 0;
  {
    DesktopPlatform window;
    OpenWindow(window);
    window.watching = true;
    window.frameTime = [&player] { return player.NextFrameTime(); };
    window.fastForwardFrames = recorded.runStart - 1;
    // The viewer's own clicks and keys (Space would start the run early) and focus changes.
    window.Run(5);
    PushKey(SDLK_SPACE);
    PushClick(window, {960, 540});
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    ran = 5 + window.Run(player.FrameCount() - 5);
    // Up to the run's start with no drawing, every frame from there drawn.
    EXPECT_EQ(window.FramesDrawn(), recorded.FrameCount() - (recorded.runStart - 1));
  }
  EXPECT_EQ(ran, recorded.FrameCount());
  player.DeliverEvents();
  player.Stop();
  std::string error;
  EXPECT_TRUE(player.Verify(error)) << error;
  EXPECT_EQ(State(), GameState::Playing);
}

TEST_F(WindowReplayTest, EscStopsWatching) {
  FreshStart();
  Replay replay;
  replay.seed = kSeed;
  for (int i = 0; i < 200; ++i) replay.AddFrame(1.0f / 30);
  ReplayPlayer player(replay);
  player.Start();
  DesktopPlatform window;
  OpenWindow(window);
  window.watching = true;
  window.frameTime = [&player] { return player.NextFrameTime(); };
  window.Run(10);
  PushKey(SDLK_ESCAPE);
  EXPECT_EQ(window.Run(190), 0);
  EXPECT_FALSE(player.Finished());
  player.Stop();
}

}  // namespace
