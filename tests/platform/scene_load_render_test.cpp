// What the window shows across a scene load (start-up, PLAY AGAIN, Restart, Home): no frame in
// which the new scene's objects stand as built, before the start-ups that hide panels, pick the
// portrait and put the character's effects away.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/template.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "platform/sdl/software_frame.h"
#include "tests/support/game_fixture.h"

namespace {

constexpr int kW = 640, kH = 360;

// Share of pixels (every 2nd) that differ clearly between two frames.
float Changed(const SDL_Surface* a, const SDL_Surface* b) {
  int changed = 0, total = 0;
  for (int y = 0; y < kH; y += 2)
    for (int x = 0; x < kW; x += 2, ++total) {
      const auto* pa = static_cast<const Uint8*>(a->pixels) + y * a->pitch + x * 4;
      const auto* pb = static_cast<const Uint8*>(b->pixels) + y * b->pitch + x * 4;
      if (std::abs(pa[0] - pb[0]) + std::abs(pa[1] - pb[1]) + std::abs(pa[2] - pb[2]) > 40)
        ++changed;
    }
  return static_cast<float>(changed) / total;
}

class SceneLoadRenderTest : public GameSceneTest {
 protected:
  void BeforeBoot() override {
    // Another character than the default, so that a portrait left as built shows.
    if (const Template* dash = Templates::Find("Character Dash")) {
      GlobalValue::UnlockCharacter(dash->Id());
      GlobalValue::SetPickedCharacter(dash->Id());
    }
    GlobalValue::SetGemsAll(2);
  }
  void TearDown() override {
    for (SDL_Surface* s : drawn_) SDL_FreeSurface(s);
    for (SDL_Surface* s : ui_) SDL_FreeSurface(s);
    GameSceneTest::TearDown();
  }

  // Runs `load`, then frames as the window does once the game scene is new, keeping copies of
  // the frames drawn and of their UI layer alone, until `count` are drawn. `frames` counts the
  // frames run since the new scene went live.
  void DrawnAfter(const std::function<void()>& load, size_t count, int& frames) {
    const uint32_t before = GameManager::Instance ? GameManager::Instance->Object().Id() : 0;
    load();
    frames = 0;
    for (int waited = 0; frames < 60 && drawn_.size() < count;) {
      const GameManager* gm = GameManager::Instance;
      if (!gm || gm->Object().Id() == before) {
        ASSERT_LT(++waited, 600) << "no new game scene";
        RunFrames(1);  // the old scene, still winding down
        continue;
      }
      FrameRenderer& r = window_.Renderer();
      if (r.Draw()) {
        drawn_.push_back(SDL_DuplicateSurface(window_.Surface()));
        SDL_SetRenderDrawColor(r.Sdl(), 0, 0, 0, 255);
        SDL_RenderClear(r.Sdl());
        r.Ui().Draw(r.Mapping());
        SDL_RenderFlush(r.Sdl());
        ui_.push_back(SDL_DuplicateSurface(window_.Surface()));
      }
      RunFrames(1);
      ++frames;
    }
  }

  // The first frames drawn after `load` show the scene as it stays: nothing drawn in one is gone
  // in the next. The UI layer holds still from the first frame on; so does the whole picture
  // where the camera holds still (the start menu).
  void ExpectSteadyFirstFrames(const std::function<void()>& load, const char* what,
                               bool wholeFrame) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(window_.Ok()) << window_.Error();
    for (SDL_Surface* s : drawn_) SDL_FreeSurface(s);
    for (SDL_Surface* s : ui_) SDL_FreeSurface(s);
    drawn_.clear();
    ui_.clear();
    window_.Render();  // the old scene on show
    int frames = 0;
    DrawnAfter(load, 3, frames);
    ASSERT_EQ(drawn_.size(), 3u);
    EXPECT_LE(frames, 6) << "the new scene took too long to show";
    for (size_t i = 1; i < drawn_.size(); ++i) {
      EXPECT_LT(Changed(ui_[i - 1], ui_[i]), 0.02f) << "UI, drawn frames " << i - 1 << "-" << i;
      if (wholeFrame) {
        EXPECT_LT(Changed(drawn_[i - 1], drawn_[i]), 0.02f) << "drawn frames " << i - 1 << "-" << i;
      }
    }
  }

  static void ToGameOver() {
    ASSERT_TRUE(Press("PlayButton"));
    RunSeconds(3);
    ASSERT_NE(CurrentPlayer(), nullptr);
    CurrentPlayer()->KillPlayer();
    RunSeconds(6);  // past the continue offer, onto the game-over panel
    ASSERT_EQ(Gm().State, GameState::GameOver);
  }
  static void ToPause() {
    ASSERT_TRUE(Press("PlayButton"));
    RunSeconds(3);
    ASSERT_TRUE(Press("PauseButton"));
    RunFrames(5);
  }

  SoftwareFrame window_{kW, kH};
  std::vector<SDL_Surface*> drawn_, ui_;
};

TEST_F(SceneLoadRenderTest, StartUp) {
  ExpectSteadyFirstFrames([] { ASSERT_TRUE(Scenes::Load("boot")); }, "start-up", true);
}

TEST_F(SceneLoadRenderTest, PlayAgain) {
  ToGameOver();
  ExpectSteadyFirstFrames([] { ASSERT_TRUE(Press("GameOverRestartButton")); }, "PLAY AGAIN", false);
}

TEST_F(SceneLoadRenderTest, RestartAndHome) {
  ToPause();
  ExpectSteadyFirstFrames([] { ASSERT_TRUE(Press("RestartButton")); }, "Restart", false);
  RunSeconds(2);
  ASSERT_TRUE(Press("PauseButton"));
  RunFrames(5);
  ExpectSteadyFirstFrames([] { ASSERT_TRUE(Press("HomeButton")); }, "Home", true);
}

}  // namespace
