// The start menu's attract mode: a demo after a while without input, over at the player's
// first input, and gone without a trace in the player's progress; never over a consent form,
// which no bot answers.
#include "game/autoplay/attract_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/local_prefs.h"
#include "engine/throwaway_session.h"
#include "engine/ui.h"
#include "game/ads/ads_controller.h"
#include "game/ads/ads_sdk.h"
#include "game/ads/daily_ad_limit_manager.h"
#include "game/autoplay/auto_player.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/menu_manager.h"
#include "platform/sdk/ads_stand_in.h"
#include "platform/sdk/consent_stand_in.h"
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

// The demo runs in a throwaway store: its gains never reach the preference file, also when the
// program ends during it, and after it the store is the player's as it was.
TEST_F(AttractModeTest, TheDemosGainsNeverReachThePlayersFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / ("attract-prefs-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto fileText = [&dir] {
    std::stringstream text;
    text << std::ifstream(dir / "prefs.json").rdbuf();
    return text.str();
  };
  LocalPrefs::Open((dir / "prefs.json").string());
  GlobalValue::SetGemsAll(7);
  ASSERT_TRUE(LocalPrefs::Flush());
  const std::string before = fileText();

  ASSERT_TRUE(RunUntil([this] { return attract_->DemoRunning(); }, 6));
  ASSERT_TRUE(RunUntil([] { return Gm().State == GameState::Playing; }, 3));
  // What play may win or count: gems banked, an ad counted, a best time, a character.
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() + 3);
  LocalPrefs::SetInt(DailyAdLimitManager::DAILY_AD_COUNT_KEY, 4);
  LocalPrefs::SetFloat(TimeLeaderboardManager::BEST_TIME_KEY, 95);
  LocalPrefs::SetInt("Unlocked_99", 1);
  RunSeconds(3);  // past the store's one-second write
  EXPECT_EQ(fileText(), before);
  // The window closes here: the program's last flush writes nothing of the demo.
  EXPECT_TRUE(LocalPrefs::Flush());
  EXPECT_EQ(fileText(), before);

  PlayerTaps();
  ASSERT_TRUE(RunUntil(OnStartMenu, 3));
  RunFrames(2);
  EXPECT_FALSE(ThrowawaySession::Active());
  EXPECT_EQ(LocalPrefs::FilePath(), (dir / "prefs.json").string());
  EXPECT_EQ(GlobalValue::GemsAll(), 7);
  EXPECT_FALSE(LocalPrefs::HasKey(DailyAdLimitManager::DAILY_AD_COUNT_KEY));
  EXPECT_FALSE(LocalPrefs::HasKey(TimeLeaderboardManager::BEST_TIME_KEY));
  EXPECT_FALSE(LocalPrefs::HasKey("Unlocked_99"));
  EXPECT_EQ(fileText(), before);
  LocalPrefs::Close();
  fs::remove_all(dir);
}

// A fresh install with the consent form up, and nobody at the keyboard.
class ConsentIdleTest : public GameSceneTest {
 protected:
  void BeforeBoot() override {
    // One per test: ctest runs them side by side.
    dir_ = std::filesystem::path(testing::TempDir()) /
           (std::string("consent-idle-") +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    AdsStandInOptions o;
    o.answerDelay = 0.2f;
    consent_ = std::make_shared<ConsentStandIn>(o, dir_.string());
    AdsSdk::Install(std::make_shared<AdsStandIn>(o), consent_);
  }
  void SetUp() override {
    GameSceneTest::SetUp();
    SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
    KeepAcrossLoads(holder);
    bot_ = holder.AddComponent<AutoPlayer>();
  }
  void TearDown() override {
    GameSceneTest::TearDown();
    AdsSdk::Install(nullptr, nullptr);
    std::filesystem::remove_all(dir_);
  }
  // Nobody has answered: the form is still up, waiting, and nothing was stored.
  void ExpectUnanswered() const {
    EXPECT_NE(consent_->ShowingForm(), nullptr);
    EXPECT_EQ(consent_->StoredAnswer(), ConsentStandIn::Answer::None);
    EXPECT_TRUE(AdsController::Instance->ConsentStepRunning());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "consent.json"));
    EXPECT_EQ(Gm().State, GameState::Menu);
  }
  std::filesystem::path dir_;
  std::shared_ptr<ConsentStandIn> consent_;
  AutoPlayer* bot_ = nullptr;
};

TEST_F(ConsentIdleTest, NoDemoStartsOverTheFormInAMinuteAndNoneAnswersIt) {
  AttractMode* attract = bot_->Object().AddComponent<AttractMode>();
  RunSeconds(60);
  ExpectUnanswered();
  EXPECT_EQ(attract->DemosPlayed(), 0);

  // The player's own answer is kept; the demo comes once the menu has been idle again.
  ASSERT_TRUE(Press("ConsentDeclineButton"));
  RunFrames(3);
  EXPECT_EQ(consent_->StoredAnswer(), ConsentStandIn::Answer::Declined);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "consent.json"));
  RunSeconds(29);
  EXPECT_FALSE(attract->DemoRunning());
  RunSeconds(2);
  EXPECT_TRUE(attract->DemoRunning());
}

TEST_F(ConsentIdleTest, TheBotPlayingByItselfWaitsForTheForm) {
  RunSeconds(20);
  ExpectUnanswered();
  EXPECT_EQ(bot_->Stats().presses, 0);
}

}  // namespace
