// The start menu's attract mode: a demo after a while without input, over at the player's
// first input, and gone without a trace in the player's progress.
#include "game/autoplay/attract_mode.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "game/autoplay/auto_player.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/menu_manager.h"
#include "tests/support/game_fixture.h"

namespace {

class AttractModeTest : public GameSceneTest {
 protected:
  void BeforeBoot() override { GlobalValue::SetGemsAll(7); }
  void SetUp() override {
    GameSceneTest::SetUp();
    SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
    KeepAcrossLoads(holder);
    holder.AddComponent<AutoPlayer>()->options.seed = 5;
    attract_ = holder.AddComponent<AttractMode>();
    attract_->idleSeconds = 5;
  }
  static bool RunUntil(const std::function<bool()>& pred, float seconds) {
    return Engine::RunUntil(pred, static_cast<int>(seconds / kGameDt), kGameDt);
  }
  static bool OnStartMenu() {
    return GameManager::Instance && Gm().State == GameState::Menu && MenuManager::Instance &&
           MenuManager::Instance->StartUI->IsActive();
  }
  // A player's tap on the play field, away from every button.
  static void PlayerTaps() { UiInput::Tap({960, 540}); }
  AttractMode* attract_ = nullptr;
};

TEST_F(AttractModeTest, StartsAfterTheIdleTimeAndInputRestartsTheClock) {
  RunSeconds(3);
  PlayerTaps();
  RunSeconds(4);  // 7 s on the menu, but only 4 since the tap
  EXPECT_FALSE(attract_->DemoRunning());
  RunSeconds(1.5f);
  EXPECT_TRUE(attract_->DemoRunning());
  EXPECT_TRUE(RunUntil([] { return Gm().State == GameState::Playing; }, 3))
      << "the demo did not start playing";
}

TEST_F(AttractModeTest, ThePlayersInputEndsTheDemoAndLeavesNoTrace) {
  ASSERT_TRUE(RunUntil([this] { return attract_->DemoRunning(); }, 6));
  ASSERT_TRUE(RunUntil([] { return Gm().State == GameState::Playing; }, 3));
  Gm().godMode = true;                                  // long enough to bank something
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() + 3);  // as if it had banked
  RunSeconds(20);
  const float bestBefore = LocalPrefs::GetFloat(TimeLeaderboardManager::BEST_TIME_KEY, 0);
  const int switches = Scenes::SwitchCount();
  PlayerTaps();
  ASSERT_TRUE(RunUntil([switches] { return Scenes::SwitchCount() > switches; }, 2))
      << "the demo did not go back to the menu";
  RunFrames(3);
  EXPECT_FALSE(attract_->DemoRunning());
  EXPECT_TRUE(OnStartMenu());
  EXPECT_FALSE(GlobalValue::isPlayed);
  EXPECT_EQ(GlobalValue::GemsAll(), 7) << "the demo's gems must not stay in the wallet";
  EXPECT_EQ(LocalPrefs::GetFloat(TimeLeaderboardManager::BEST_TIME_KEY, 0), bestBefore);
  EXPECT_EQ(bestBefore, 0) << "a demo run is never a best time";
}

TEST_F(AttractModeTest, EndsSoonAfterItsCharacterIsHitWithoutAnOffer) {
  ASSERT_TRUE(RunUntil([] { return Gm().State == GameState::Playing; }, 9));
  ASSERT_NE(CurrentPlayer(), nullptr);
  CurrentPlayer()->KillPlayer();
  ASSERT_EQ(Gm().State, GameState::GameOver);
  ASSERT_TRUE(RunUntil(OnStartMenu, 4)) << "the demo did not return to the start menu";
  EXPECT_FALSE(MenuManager::Instance->Continue->IsActive());
  EXPECT_EQ(attract_->DemosPlayed(), 1);
  EXPECT_EQ(GlobalValue::GemsAll(), 7);
  EXPECT_EQ(LocalPrefs::GetFloat(TimeLeaderboardManager::BEST_TIME_KEY, 0), 0)
      << "the demo's death recorded a best time";
}

}  // namespace
