#include "game/services/achievement_rewards.h"

#include <gtest/gtest.h>

#include "engine/local_prefs.h"
#include "game/core/global_value.h"
#include "tests/game/services/services_test_support.h"

namespace {

using GameServices::AchievementDefinition;
using GameServices::AchievementsConfig;
using GameServices::GameServiceManager;

class AchievementRewardsTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    Configure();
    Start();
  }
  static void Configure() {
    AchievementDefinition d;
    d.key = "first_run";
    d.title = "First Steps";
    d.androidId = "A1";
    d.rewardId = "gems";
    d.rewardQuantity = 10;
    AchievementDefinition stars = d;
    stars.key = "stars";
    stars.androidId = "A2";
    stars.rewardId = "stars";
    AchievementsConfig config;
    config.achievements = {d, stars};
    GameServiceManager::AchievementsConfigAsset.Get() = config;
  }
  void Start() {
    rewards = Make("AchievementRewards").AddComponent<AchievementRewards>();
    Frames(1);
  }

  AchievementRewards* rewards = nullptr;
};

// The claim set guards a grant within one process; signed out, it is gone with the process, and
// the next launch grants the same achievement again. The wallet is paid the first time only.
TEST_F(AchievementRewardsTest, PaysEachRewardOnceForGood) {
  GameServiceManager::UnlockAchievement("first_run");
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  const auto notice = rewards->TakeNotice();
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->title, "First Steps");
  EXPECT_EQ(notice->gems, 10);
  EXPECT_FALSE(rewards->TakeNotice().has_value());

  GameServiceManager::UnlockAchievement("first_run");
  EXPECT_EQ(GlobalValue::GemsAll(), 10);

  // A new launch, signed out: no claims restored.
  Destroy(rewards->Object());
  Frames(1);
  GameServiceManager::ResetForTests();
  GameServiceManager::SetBackendFactory([p = platform] { return p; });
  Configure();
  Start();
  LogCapture log;
  GameServiceManager::UnlockAchievement("first_run");
  EXPECT_TRUE(log.Contains("AchievementRewards: the reward of 'first_run' was paid before"));
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  EXPECT_FALSE(rewards->TakeNotice().has_value());
}

TEST_F(AchievementRewardsTest, AnUnknownRewardOrADamagedListIsReported) {
  LogCapture log;
  GameServiceManager::UnlockAchievement("stars");
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "AchievementRewards: achievement 'stars' grants 'stars', which the game "
                           "does not know"));
  EXPECT_EQ(GlobalValue::GemsAll(), 0);

  LocalPrefs::SetString(AchievementRewards::PAID_KEY, R"(["other", 7])");
  GameServiceManager::UnlockAchievement("first_run");
  EXPECT_TRUE(
      log.Contains(LogLevel::Warning,
                   "AchievementRewards: the stored list of paid rewards is damaged; kept 1 of it"));
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  EXPECT_TRUE(rewards->WasPaid("first_run"));
  EXPECT_TRUE(rewards->WasPaid("other"));
}

}  // namespace
