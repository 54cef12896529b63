// The services in the real game scene, over the local stand-ins, as the desktop build runs
// them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "engine/ui_rect.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/collect_item.h"
#include "game/player/player.h"
#include "game/services/achievement_rewards.h"
#include "game/services/ad_tracking.h"
#include "game/services/game_service_ids.h"
#include "game/services/game_service_initializer.h"
#include "game/services/game_service_manager.h"
#include "game/services/telemetra_manager.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/services/time_leaderboard_ui.h"
#include "platform/sdk/analytics_stand_in.h"
#include "platform/sdk/game_service_screens.h"
#include "platform/sdk/game_service_stand_in.h"
#include "platform/sdk/services_options.h"
#include "tests/support/game_fixture.h"

namespace {

class ServicesSceneTest : public GameSceneTest {
 protected:
  void BeforeBoot() override {
    GameServices::GameServiceManager::ResetForTests();
    ServicesStandInOptions options;
    options.analyticsDelay = 0;
    InstallServicesStandIns(options, "");
  }
  void TearDown() override {
    if (auto analytics = std::dynamic_pointer_cast<AnalyticsStandIn>(AnalyticsSdk::Get()))
      analytics->JoinWorkers();
    GameSceneTest::TearDown();
    AnalyticsSdk::Install(nullptr);
    GamesSdk::Install(nullptr);
    GameServices::GameServiceManager::ResetForTests();
  }

  static GameServiceStandIn& Service() {
    return *std::dynamic_pointer_cast<GameServiceStandIn>(GamesSdk::Get());
  }
  static std::string Text(const char* name) {
    SceneObject* o = Scene::FindByName(name);
    Label* l = o ? o->GetComponent<Label>() : nullptr;
    return l ? l->text : "<no label>";
  }
  template <class T>
  static size_t Count() {
    return Scene::FindAll<T>(true).size();
  }
  void Kill() {
    ASSERT_NE(CurrentPlayer(), nullptr);
    Gm().godMode = false;
    CurrentPlayer()->KillPlayer();
    Gm().godMode = true;
  }
  // A run in god mode, after the sign-in has answered.
  static void StartRun() {
    RunSeconds(1);
    ASSERT_TRUE(Press("PlayButton"));
    Gm().godMode = true;
  }
  // What the service holds of the achievement with this key.
  static GameServiceStandIn::Progress Achievement(const std::string& key) {
    const auto& config = GameServices::GameServiceManager::AchievementsConfigAsset.Get();
    const GameServices::AchievementDefinition* d =
        config ? config->GetAchievementByKey(key) : nullptr;
    return d ? Service().AchievementProgress(d->androidId) : GameServiceStandIn::Progress{};
  }
  // Puts a gem worth `gems` in the character's hand and runs it into the throw zone.
  static void Bank(int32_t gems) {
    SceneObject* item = SpawnSystemHelper::GetNextObject(Templates::Find("Gem Blue"), true);
    ASSERT_NE(item, nullptr);
    CollectItem* gem = item->GetComponent<CollectItem>();
    gem->gems = gems;
    Player& p = *CurrentPlayer();
    p.AddObject(gem);
    item->SetActive(false);
    const int32_t before = Gm().GemsCollect;
    for (int i = 0; i < 40 * 30 && Gm().GemsCollect == before; ++i) {
      if (p.velocity.x > 0) {
        ASSERT_TRUE(Press("TapArea"));
      } else {
        RunFrames(1);
      }
    }
    ASSERT_EQ(Gm().GemsCollect, before + gems) << "the gem never reached the throw zone";
  }
};

TEST_F(ServicesSceneTest, TheServicesStartOnceAndSurviveReloads) {
  RunSeconds(1);
  EXPECT_TRUE(Service().IsAuthenticated());
  EXPECT_EQ(Service().RequestCounts().lists, 1);
  ASSERT_NE(TelemetraManager::Instance(), nullptr);
  // The dependency check completes on a worker thread in real time: give it a bounded wait
  // (a loaded machine may not have run it yet).
  for (int i = 0; i < 500 && !TelemetraManager::Instance()->IsInitialized(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(TelemetraManager::Instance()->IsInitialized());

  for (int reload = 0; reload < 2; ++reload) {
    const int switches = Scenes::SwitchCount();
    Gm().RestartGame();
    ASSERT_TRUE(
        Engine::RunUntil([switches] { return Scenes::SwitchCount() > switches; }, 120, kGameDt));
    RunSeconds(1);
  }
  EXPECT_EQ(Count<TimeLeaderboardManager>(), 1u);
  EXPECT_EQ(Count<GameServiceInitializer>(), 1u);
  EXPECT_EQ(Count<TelemetraManager>(), 1u);
  EXPECT_EQ(Count<AdTracking>(), 1u);
  EXPECT_EQ(Count<TimeLeaderboardUI>(), 1u);
  EXPECT_EQ(Service().RequestCounts().signIns, 1) << "signed in again on a reload";
}

TEST_F(ServicesSceneTest, ARecordShowsOnTheGameOverPanelAndInTheLeaderboard) {
  RunSeconds(1);
  ASSERT_TRUE(Press("PlayButton"));
  Gm().godMode = true;
  RunSeconds(3.1f);
  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  RunFrames(2);

  EXPECT_EQ(Text("BestTimeText"), "00:03");
  EXPECT_EQ(Text("CurrentTimeText"), "00:03");
  SceneObject* notice = Scene::FindByName("NewBestTimeNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->IsActive()) << "the new-record notice is not on the game-over panel";

  const auto scores = Service().Scores(GameServiceIds::leaderboard_best_time_ever);
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_NEAR(static_cast<double>(scores[0].score), 3100, 100);

  // Only the display's handler: the panel's own "all leaderboards" one is taken off.
  EXPECT_EQ(Scene::FindByName("LeaderboardButton")->GetComponent<Button>()->ListenerCount(), 1u);
  ASSERT_TRUE(Press("LeaderboardButton"));
  EXPECT_EQ(Service().Screens().Current(), GameServiceScreens::Screen::Leaderboard);
  EXPECT_EQ(Service().Screens().CurrentLeaderboard(), GameServiceIds::leaderboard_best_time_ever);
  ASSERT_TRUE(Press("GameServiceCloseButton"));
  RunFrames(1);
  EXPECT_EQ(Service().Screens().Current(), GameServiceScreens::Screen::None);
}

// Play reports the achievements; each reward reaches the wallet once, with a notice.
TEST_F(ServicesSceneTest, AFinishedRunPaysTheFirstRunRewardOnce) {
  StartRun();
  RunSeconds(1);
  EXPECT_EQ(Achievement("play_ten_runs").currentSteps, 1);
  Kill();
  RunSeconds(2.6f);
  EXPECT_EQ(GlobalValue::GemsAll(), 0) << "a death the player may still continue ends no run";
  ASSERT_TRUE(Press("ContinueSkipButton"));
  RunFrames(2);
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  EXPECT_TRUE(Scene::FindByName("AchievementBanner")->IsActive());
  EXPECT_EQ(Text("AchievementText"), "First Steps  +10 GEMS");
  // Paid as the game-over panel opens: the banner lies clear of it, and of the start menu's
  // buttons (rewards found at sign-in show there).
  const UiRect::Rect banner = UiRect::RectOf(*Scene::FindByName("AchievementBanner"));
  const auto below = [&banner](const SceneObject* o) {
    return o && banner.max.y <= UiRect::RectOf(*o).min.y;
  };
  EXPECT_TRUE(below(Scene::FindByName("GameOver")->FindChild("Box")));
  for (const char* button : {"ShopButton", "CharactersButton", "MenuLeaderboardButton"})
    EXPECT_TRUE(below(Scene::FindByName(button))) << button;
  RunSeconds(1);
  EXPECT_TRUE(Achievement("first_run").unlocked);
  RunSeconds(3);
  EXPECT_FALSE(Scene::FindByName("AchievementBanner")->IsActive());  // gone by itself

  const int switches = Scenes::SwitchCount();
  ASSERT_TRUE(Press("GameOverRestartButton"));
  ASSERT_TRUE(
      Engine::RunUntil([switches] { return Scenes::SwitchCount() > switches; }, 120, kGameDt));
  RunSeconds(1);
  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  RunSeconds(1);
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  EXPECT_FALSE(Scene::FindByName("AchievementBanner")->IsActive());
  EXPECT_EQ(Achievement("play_ten_runs").currentSteps, 2);
}

// An achievement completed elsewhere (another device) is found at sign-in: its reward is paid
// into the wallet and shown on the start menu, once.
class ServicesSignInTest : public ServicesSceneTest {
 protected:
  void BeforeBoot() override {
    ServicesSceneTest::BeforeBoot();
    GameServiceStandIn& s = Service();
    s.ManuallyAuthenticate([](GamesSdk::SignInStatus) {});
    RunSeconds(1);
    s.ReportProgress("CgkI8J3k9ZkYEAIQAg", 100, nullptr);  // first_run
    RunSeconds(1);
    ASSERT_TRUE(s.AchievementProgress("CgkI8J3k9ZkYEAIQAg").unlocked);
  }
};

TEST_F(ServicesSignInTest, AnAchievementFoundCompleteAtSignInPaysItsReward) {
  RunSeconds(1);  // the sign-in answers
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  EXPECT_TRUE(Scene::FindByName("AchievementBanner")->IsActive());
  EXPECT_EQ(Text("AchievementText"), "First Steps  +10 GEMS");

  ASSERT_TRUE(Press("PlayButton"));
  ASSERT_TRUE(Press("PauseButton"));
  const int switches = Scenes::SwitchCount();
  ASSERT_TRUE(Press("HomeButton"));
  ASSERT_TRUE(
      Engine::RunUntil([switches] { return Scenes::SwitchCount() > switches; }, 120, kGameDt));
  RunSeconds(1);
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
}

// 100 gems banked in uneven amounts complete the incremental achievement on the last bank.
TEST_F(ServicesSceneTest, BankingAHundredGemsInUnevenAmountsPaysItsReward) {
  StartRun();
  for (int32_t gems : {29, 29, 29}) Bank(gems);
  RunSeconds(1);
  EXPECT_EQ(Achievement("bank_100_gems").currentSteps, 87);
  EXPECT_EQ(GlobalValue::GemsAll(), 87);
  Bank(13);
  EXPECT_EQ(GlobalValue::GemsAll(), 100 + 20);
  RunSeconds(1);
  EXPECT_TRUE(Achievement("bank_100_gems").unlocked);
}

// A long run earns the time and wave achievements as it gets there; a shield's hit one too.
TEST_F(ServicesSceneTest, ALongRunEarnsTheTimeWaveAndShieldAchievements) {
  StartRun();
  CurrentPlayer()->ActiveShield(5);
  Gm().godMode = false;
  CurrentPlayer()->KillPlayer();  // the shield takes it
  Gm().godMode = true;
  ASSERT_EQ(Gm().State, GameState::Playing);
  ASSERT_TRUE(Engine::RunUntil([] { return SpawnItemManager::Instance->CurentWave() == 5; },
                               static_cast<int>(200 / kGameDt), kGameDt));
  RunSeconds(1);
  EXPECT_TRUE(Achievement("shielded").unlocked);
  EXPECT_TRUE(Achievement("survive_one_minute").unlocked);
  EXPECT_TRUE(Achievement("reach_level_five").unlocked);
  EXPECT_FALSE(Achievement("survive_three_minutes").unlocked);
  EXPECT_EQ(GlobalValue::GemsAll() - Gm().GemsCollect, 25 + 30);
  ASSERT_TRUE(Engine::RunUntil(
      [] { return TimeLeaderboardManager::Instance()->GetCurrentSessionTime() > 181; },
      static_cast<int>(60 / kGameDt), kGameDt));
  EXPECT_EQ(GlobalValue::GemsAll() - Gm().GemsCollect, 25 + 30 + 75);
}

TEST_F(ServicesSceneTest, TheStartMenuButtonOpensTheListOfLeaderboards) {
  ASSERT_TRUE(Press("MenuLeaderboardButton"));
  EXPECT_EQ(Service().Screens().Current(), GameServiceScreens::Screen::LeaderboardList);
}

}  // namespace
