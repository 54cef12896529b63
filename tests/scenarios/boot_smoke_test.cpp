/*
 * Boots the game scene through the shared fixture and checks the state a fresh install starts in,
 * then that a restart from a paused run reaches a new game manager with time running again.
 */
#include <gtest/gtest.h>

#include "game/core/character_container.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "tests/support/game_fixture.h"

namespace {

class BootSmokeTest : public GameSceneTest {};

TEST_F(BootSmokeTest, BootsIntoTheGameSceneOnAFreshInstall) {
  EXPECT_EQ(Engine::ActiveScene().Name(), "demo");
  EXPECT_EQ(Gm().State, GameState::Menu);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_EQ(Time::TargetFrameRate(), 30);
  EXPECT_EQ(Time::Scale(), 1);
  if (CurrentPlayer() && Gm().characterList) {
    // The character on screen is a copy of the picked one, where the placeholder stood.
    EXPECT_EQ(CurrentPlayer()->Object().SourceTemplate(), Gm().characterList->GetPlayer());
    EXPECT_EQ(CurrentPlayer()->Object().Position(), Gm().playerFirstPosition);
  }
  RunSeconds(2);
  EXPECT_EQ(Engine::ActiveScene().Name(), "demo");
}

}  // namespace

namespace {

TEST_F(BootSmokeTest, RestartWhilePausedReloadsUnpaused) {
  Gm().StartGame();
  RunSeconds(0.5f);
  Gm().Pause();
  // Without a scale of 0 here, the scale of 1 expected after the reload would prove nothing.
  ASSERT_EQ(Time::Scale(), 0);
  // Taken before the restart: the wait below ends once Instance is set and has a different id, so
  // the later checks don't run against the old manager.
  const uint32_t oldId = Gm().Object().Id();
  Gm().RestartGame();
  ASSERT_TRUE(Engine::RunUntil(
      [&] { return GameManager::Instance && GameManager::Instance->Object().Id() != oldId; }, 60,
      kGameDt));
  EXPECT_EQ(Engine::ActiveScene().Name(), "demo");
  EXPECT_EQ(Time::Scale(), 1);
  RunSeconds(0.5f);
  EXPECT_NE(CurrentPlayer(), nullptr);
}

}  // namespace
