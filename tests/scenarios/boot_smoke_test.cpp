#include <gtest/gtest.h>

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
  if (CurrentPlayer()) {
    // With a roster, the character on screen is a copy of the picked one.
    EXPECT_NE(CurrentPlayer()->Object().SourceTemplate(), nullptr);
    EXPECT_EQ(CurrentPlayer()->Object().Position(), Gm().playerFirstPosition);
  }
  RunSeconds(2);
  EXPECT_EQ(Engine::ActiveScene().Name(), "demo");
}

}  // namespace
