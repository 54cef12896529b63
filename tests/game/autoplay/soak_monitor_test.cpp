// What the soak run's monitor calls a failure: screens that wait for input that cannot come,
// a character off the field, and objects that pile up. A healthy game raises nothing.
#include "game/autoplay/soak_monitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ui.h"
#include "game/autoplay/auto_player.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"
#include "game/ui/menu_manager.h"
#include "tests/support/game_fixture.h"

namespace {

class SoakMonitorTest : public GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    SceneObject& holder = Engine::ActiveScene().CreateObject("Soak");
    KeepAcrossLoads(holder);
    bot_ = holder.AddComponent<AutoPlayer>();
    monitor_ = holder.AddComponent<SoakMonitor>();
    monitor_->residentBytes = [this] { return resident_; };
  }
  // Runs until the monitor fails or `seconds` pass; returns the failure ("" for none).
  std::string RunFor(float seconds) {
    Engine::RunUntil([this] { return !monitor_->Failure().empty(); },
                     static_cast<int>(seconds / kGameDt), kGameDt);
    return monitor_->Failure();
  }
  void StartRun() {
    bot_->SetEnabled(false);
    ASSERT_TRUE(Press("PlayButton"));
    Gm().godMode = true;
  }
  AutoPlayer* bot_ = nullptr;
  SoakMonitor* monitor_ = nullptr;
  size_t resident_ = 50u << 20;
};

TEST_F(SoakMonitorTest, AHealthyGameRaisesNothing) {
  // The bot plays on through deaths, offers, game overs and restarts.
  EXPECT_EQ(RunFor(240), "");
  EXPECT_GE(monitor_->GetFigures().sceneLoads, 2) << "the bot should have restarted at least once";
  EXPECT_GT(monitor_->GetFigures().firstSceneObjects, 0u);
  EXPECT_GT(monitor_->GetFigures().poolCopies, 0u);
}

TEST_F(SoakMonitorTest, GameOverWithoutAPanelIsStuck) {
  StartRun();
  Gm().State = GameState::GameOver;  // as if the death never scheduled its panel
  const std::string failure = RunFor(15);
  EXPECT_NE(failure.find("neither the continue offer nor the game-over panel"), std::string::npos)
      << failure;
}

TEST_F(SoakMonitorTest, APanelWithNothingToPressIsStuck) {
  StartRun();
  ASSERT_TRUE(Press("PauseButton"));
  for (Button* b : Scene::FindAll<Button>())
    if (b->Object().IsActive()) b->interactable = false;
  const std::string failure = RunFor(15);
  EXPECT_NE(failure.find("input that cannot come"), std::string::npos) << failure;
  EXPECT_NE(failure.find("pause"), std::string::npos) << failure;
  EXPECT_NE(failure.find("ResumeButton"), std::string::npos) << "the report names the buttons";
}

TEST_F(SoakMonitorTest, ACharacterOffTheFieldIsCaught) {
  StartRun();
  RunFor(1);
  CurrentPlayer()->Object().SetPosition({12, -20, 0});
  const std::string failure = RunFor(3);
  EXPECT_NE(failure.find("left the play field"), std::string::npos) << failure;
}

TEST_F(SoakMonitorTest, PilingUpObjectsAndMemoryAreCaught) {
  StartRun();
  EXPECT_EQ(RunFor(5), "");
  for (int i = 0; i < 600; ++i) Engine::ActiveScene().CreateObject("Leak");
  std::string failure = RunFor(5);
  EXPECT_NE(failure.find("live objects"), std::string::npos) << failure;

  // Memory: the baseline is taken once a few scenes have loaded.
  SetUp();
  monitor_->limits.warmUpScenes = 1;
  StartRun();
  EXPECT_EQ(RunFor(5), "");
  resident_ += 200u << 20;
  failure = RunFor(5);
  EXPECT_NE(failure.find("resident memory grew"), std::string::npos) << failure;
}

}  // namespace
