/*
 * Tests how unlocked achievements turn into gems, notices and a stored record of what was paid.
 * Unlocks go through GameServiceManager, AchievementRewards answers the resulting grants, and the
 * tests read the wallet, the queued notices and the paid list in LocalPrefs. That list outlives
 * the component and the service's own claims, and so decides whether a repeated grant is paid
 * again. The configuration has to be in place before an unlock.
 */
#include "game/services/achievement_rewards.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
    // A copy with its own key and platform id but a reward that the game does not know; its
    // quantity stays 10, so a wrong payment would show in the wallet.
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
  // Taking a notice removes it, so one payment is announced once.
  EXPECT_FALSE(rewards->TakeNotice().has_value());

  // Within the same process the second unlock changes nothing.
  GameServiceManager::UnlockAchievement("first_run");
  EXPECT_EQ(GlobalValue::GemsAll(), 10);

  // A new launch, signed out: no claims restored.
  Destroy(rewards->Object());
  // Lets the old component go before the services are reset and a new one is made.
  Frames(1);
  // The reset drops the claims; the backend factory and the configuration are then set up again.
  // LocalPrefs is left alone, as it would be between two launches.
  GameServiceManager::ResetForTests();
  GameServiceManager::SetBackendFactory([p = platform] { return p; });
  Configure();
  Start();
  LogCapture log;
  // The grant does come again, as the log line shows, and the paid list keeps the wallet at 10.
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

  // Valid JSON, but 7 is not a key: "other" is the one entry kept.
  LocalPrefs::SetString(AchievementRewards::PAID_KEY, R"(["other", 7])");
  GameServiceManager::UnlockAchievement("first_run");
  EXPECT_TRUE(
      log.Contains(LogLevel::Warning,
                   "AchievementRewards: the stored list of paid rewards is damaged; kept 1 of it"));
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
  // The payment is added to what was saved from the damaged list and does not replace it.
  EXPECT_TRUE(rewards->WasPaid("first_run"));
  EXPECT_TRUE(rewards->WasPaid("other"));
}

TEST_F(AchievementRewardsTest, NoticesWaitInOrderPastTheirRoomAndTheListIsReadAgainWhenChanged) {
  AchievementsConfig config;
  std::vector<std::string> keys;
  for (int i = 0; i < 12; ++i) {
    AchievementDefinition d;
    // The sixth key contains quotes and a tab, so the stored list must escape them to be read
    // back.
    d.key = i == 5 ? "say \"hi\"\t" + std::to_string(i) : "a" + std::to_string(i);
    d.title = "Title " + std::to_string(i);
    d.androidId = "A" + std::to_string(i);
    d.rewardId = "gems";
    // A different amount for each achievement ties every notice to its own payment.
    d.rewardQuantity = i + 1;
    config.achievements.push_back(d);
    keys.push_back(d.key);
  }
  GameServiceManager::AchievementsConfigAsset.Get() = config;
  auto take = [&](int n) {
    std::vector<std::string> seen;
    AchievementRewards::Notice notice;
    // Stops early when no notice is left, so asking for more than are waiting returns just those.
    for (int i = 0; i < n && rewards->TakeNotice(notice); ++i)
      seen.push_back(notice.title + " +" + std::to_string(notice.gems));
    return seen;
  };
  for (int i = 0; i < 6; ++i) GameServiceManager::UnlockAchievement(keys[i]);
  EXPECT_EQ(take(3), (std::vector<std::string>{"Title 0 +1", "Title 1 +2", "Title 2 +3"}));
  // Three of the first six were taken; the three left and these six make the 9 that must come out
  // in order, from "Title 3 +4" to "Title 11 +12".
  for (int i = 6; i < 12; ++i) GameServiceManager::UnlockAchievement(keys[i]);  // 9 waiting
  std::vector<std::string> expected;
  for (int i = 3; i < 12; ++i)
    expected.push_back("Title " + std::to_string(i) + " +" + std::to_string(i + 1));
  EXPECT_EQ(take(20), expected);
  // The stored list is the compact JSON array of the keys, escapes and all.
  EXPECT_EQ(LocalPrefs::GetString(AchievementRewards::PAID_KEY), nlohmann::json(keys).dump());

  // A data reset deletes the list: nothing counts as paid any more.
  LocalPrefs::DeleteKey(AchievementRewards::PAID_KEY);
  // Same component, no restart: WasPaid must notice that the stored text has changed and not
  // answer from an earlier reading.
  EXPECT_FALSE(rewards->WasPaid("a0"));
  LocalPrefs::SetString(AchievementRewards::PAID_KEY, R"(["a1"])");
  EXPECT_TRUE(rewards->WasPaid("a1"));
  // The new text replaces the earlier contents, so a key that it lacks no longer counts as paid.
  EXPECT_FALSE(rewards->WasPaid("a0"));
}

}  // namespace
