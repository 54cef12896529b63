// The services in the real game scene, over the local stand-ins, as the desktop build runs
// them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"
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

TEST_F(ServicesSceneTest, TheStartMenuButtonOpensTheListOfLeaderboards) {
  ASSERT_TRUE(Press("MenuLeaderboardButton"));
  EXPECT_EQ(Service().Screens().Current(), GameServiceScreens::Screen::LeaderboardList);
}

}  // namespace
