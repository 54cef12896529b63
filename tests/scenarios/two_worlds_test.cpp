// Two games in one process, each in a world of its own, played in turns on one thread: what one
// does (taps, purchases, toggles, listeners) never reaches the other.
#include <gtest/gtest.h>

#include <functional>

#include "content/content.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/player/player.h"
#include "game/presentation/sound_manager.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/controller_ui.h"
#include "game/ui/menu_manager.h"
#include "tests/support/ui_driver.h"

namespace {

// Boots two complete games in one process and checks that neither sees what happens in the other.
// The fixture owns two World objects, and In() makes one of them current while a callback runs, so
// statics such as GameManager::Instance or GlobalValue::isSound refer to that game. SetUp brings
// both to the "demo" scene with the same seed and gems, so a later difference comes from what a
// test did. The tests then act in one world and read the same values in the other.
constexpr float kDt = 1.0f / 30.0f;
constexpr int kGems = 500;  // enough for any power-up

class TwoWorldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (World* w : {&a_, &b_}) {
      In(*w, [] {
        Random::Seed(12345);
        LocalPrefs::Close();
        LocalPrefs::DeleteAll();
        GlobalValue::SetAllDataClear(false);  // no starting grant: both wallets start at kGems
        GlobalValue::SetGemsAll(kGems);
        RegisterContent();
        ASSERT_TRUE(Scenes::Load("boot"));
        // Loading "boot" only starts the chain. The "demo" scene becomes active some frames later,
        // and its GameManager must exist before the checks below can use it.
        ASSERT_TRUE(Engine::RunUntil(
            [] { return Engine::ActiveScene().Name() == "demo" && GameManager::Instance; }, 300,
            kDt));
        Engine::RunFrames(2, kDt);  // the controller's start-up spawns the character
        ASSERT_NE(GameManager::Instance->Player, nullptr);
      });
      // A failed ASSERT inside the callback returns from the callback only. Without this check the
      // loop would go on to boot the second world after the first had failed.
      if (HasFatalFailure()) return;
    }
  }

  // The world is current only until fn returns, so tests copy what they need into locals captured
  // by reference and compare them outside.
  static void In(World& w, const std::function<void()>& fn) {
    WorldScope scope(w);
    fn();
  }

  World a_, b_;
};

TEST_F(TwoWorldsTest, EachGameHasItsOwnManagersAndCharacter) {
  struct Seen {
    GameManager* gm;
    ::Player* player;
    MenuManager* menu;
    SoundManager* sound;
    SpawnItemManager* spawner;
    TimeLeaderboardManager* bestTime;
  };
  const auto seen = [] {
    return Seen{GameManager::Instance,      GameManager::Instance->Player,
                MenuManager::Instance,      SoundManager::Instance,
                SpawnItemManager::Instance, TimeLeaderboardManager::Instance()};
  };
  Seen inA{}, inB{};
  In(a_, [&] { inA = seen(); });
  In(b_, [&] { inB = seen(); });
  // Only the first pair names its type. It fixes the element type of the list, so the braces after
  // it convert their differently typed pointers to const void*.
  for (const auto& [x, y] : {std::pair<const void*, const void*>{inA.gm, inB.gm},
                             {inA.player, inB.player},
                             {inA.menu, inB.menu},
                             {inA.sound, inB.sound},
                             {inA.spawner, inB.spawner},
                             {inA.bestTime, inB.bestTime}}) {
    EXPECT_NE(x, nullptr);
    EXPECT_NE(y, nullptr);
    EXPECT_NE(x, y);
  }
  // And the main world, where no game was booted, sees none of them.
  EXPECT_EQ(GameManager::Instance, nullptr);
  EXPECT_EQ(MenuManager::Instance, nullptr);
}

TEST_F(TwoWorldsTest, APurchaseOrAToggleInOneLeavesTheOthersWalletAndSettings) {
  In(a_, [] {
    ASSERT_TRUE(PressButton("SoundToggle", kDt));
    EXPECT_FALSE(GlobalValue::isSound);
    ASSERT_TRUE(PressButton("PlayButton", kDt));
    ASSERT_EQ(GameManager::Instance->State, GameState::Playing);
    Engine::RunFrames(30, kDt);  // the power-up panel slides in
    ASSERT_TRUE(PressButton("ShieldButton", kDt));
    // Less than the starting 500 is enough here, so the test holds whatever the shield costs.
    EXPECT_LT(GlobalValue::GemsAll(), kGems);
    EXPECT_TRUE(GameManager::Instance->Player->usingShield);
  });
  In(b_, [] {
    EXPECT_EQ(GlobalValue::GemsAll(), kGems);
    EXPECT_TRUE(GlobalValue::isSound);
    EXPECT_EQ(GameManager::Instance->State, GameState::Menu);
    EXPECT_FALSE(GameManager::Instance->Player->usingShield);
  });
}

TEST_F(TwoWorldsTest, AListenerHearsOnlyItsOwnWorld) {
  int heardInA = 0;
  In(a_, [&] {
    // Added before A's PlayButton is pressed. The count must still be 0 after that press and B's
    // tap, so only a tap in A may raise it.
    ControllerUI::onClick->Add(&heardInA, [&] { ++heardInA; });
    ASSERT_TRUE(PressButton("PlayButton", kDt));
  });
  bool bFacedRight = false;
  In(b_, [&] {
    ASSERT_TRUE(PressButton("PlayButton", kDt));
    Engine::RunFrames(5, kDt);
    bFacedRight = GameManager::Instance->Player->isFacingRight();
  });
  In(a_, [] { Engine::RunFrames(5, kDt); });
  bool aFacedRight = false;
  In(a_, [&] { aFacedRight = GameManager::Instance->Player->isFacingRight(); });

  // B's tap turns B's character and reaches no listener of A.
  In(b_, [&] {
    ASSERT_TRUE(PressButton("TapArea", kDt));
    Engine::RunFrames(2, kDt);
    // Compared with B's own earlier reading, so the test does not depend on which way a character
    // faces at the start.
    EXPECT_NE(GameManager::Instance->Player->isFacingRight(), bFacedRight);
  });
  EXPECT_EQ(heardInA, 0);
  In(a_, [&] {
    EXPECT_EQ(GameManager::Instance->Player->isFacingRight(), aFacedRight);
    ASSERT_TRUE(PressButton("TapArea", kDt));
  });
  // A's own tap is heard exactly once. This shows the listener was live all along, so the zero
  // above means B's tap did not arrive.
  EXPECT_EQ(heardInA, 1);
}

}  // namespace
