// The bot in the real game scene: it plays only through taps and button presses, and gets
// through every screen a run can show.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/autoplay/auto_player.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/ui/menu_manager.h"
#include "tests/support/game_fixture.h"

namespace {

class AutoPlayerTest : public GameSceneTest {
 protected:
  AutoPlayer& AddBot(uint64_t seed = 11) {
    SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
    KeepAcrossLoads(holder);
    AutoPlayer* bot = holder.AddComponent<AutoPlayer>();
    bot->options.seed = seed;
    bot_ = bot;
    return *bot;
  }
  static bool On(const SceneObject* o) { return o && o->IsActive(); }
  static MenuManager& Menu() { return *MenuManager::Instance; }
  bool RunUntil(const std::function<bool()>& pred, float seconds) {
    return Engine::RunUntil(pred, static_cast<int>(seconds / kGameDt), kGameDt);
  }
  AutoPlayer* bot_ = nullptr;
};

TEST_F(AutoPlayerTest, ClosesTheShopAndThePauseThenPlays) {
  AutoPlayer& bot = AddBot();
  bot.SetEnabled(false);
  ASSERT_TRUE(Press("ShopButton"));
  ASSERT_TRUE(On(Menu().Shop));
  bot.SetEnabled(true);
  ASSERT_TRUE(RunUntil([] { return !On(Menu().Shop); }, 5)) << "the shop stayed open";
  ASSERT_TRUE(RunUntil([] { return Gm().State == GameState::Playing; }, 5));
  ASSERT_TRUE(Press("PauseButton"));
  ASSERT_EQ(Gm().State, GameState::Pause);
  EXPECT_TRUE(RunUntil([] { return Gm().State == GameState::Playing; }, 5));
}

}  // namespace
