// The demo's play is no one's: during a throwaway session nothing reaches the game service.
#include <gtest/gtest.h>

#include "engine/throwaway_session.h"
#include "game/services/game_service_manager.h"
#include "tests/game/services/services_test_support.h"

namespace {

using GameServices::AchievementDefinition;
using GameServices::AchievementRewardInfo;
using GameServices::GameServiceManager;

// Both achievements carry the same reward, and `grants` counts each payout the manager raises, so
// a test can check the backend calls and the rewards separately.
class ThrowawayServicesTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    AchievementDefinition survive;
    survive.key = "survive";
    survive.androidId = "A1";
    survive.rewardId = "gems";
    survive.rewardQuantity = 5;
    // Copied from `survive`, so it keeps the reward of 5. With a maximum of 2 steps, the single
    // increment by 2 in Play is enough to complete it.
    AchievementDefinition runs = survive;
    runs.key = "runs";
    runs.androidId = "A2";
    runs.isIncremental = true;
    runs.maxSteps = 2;
    GameServices::AchievementsConfig config;
    config.achievements = {survive, runs};
    GameServiceManager::AchievementsConfigAsset.Get() = config;
    GameServiceManager::OnAchievementRewardGranted->Add(
        this, [this](const AchievementRewardInfo&) { ++grants; });
    // Signed in, so that an empty record in the fake can't be put down to a missing sign-in.
    platform->authenticated = true;
  }
  void TearDown() override {
    ThrowawaySession::End();
    ServicesTest::TearDown();
  }

  // Everything play can ask of the service.
  static int Play() {
    // The score callback counts through a reference to this local, so it has to answer before Play
    // returns. A later answer would be missing from the result and would write to a variable that
    // is gone.
    int answers = 0;
    GameServiceManager::UnlockAchievement("survive");
    GameServiceManager::RevealAchievement("runs");
    GameServiceManager::IncrementAchievement("runs", 2);
    GameServiceManager::ReportScore("best_time", 41000, [&answers](bool ok) {
      EXPECT_FALSE(ok);
      ++answers;
    });
    GameServiceManager::SaveGameData("GameSaveData", "{}");
    return answers;
  }

  int grants = 0;
};

TEST_F(ThrowawayServicesTest, NothingReachesTheServiceDuringTheSession) {
  ThrowawaySession::Begin();
  EXPECT_EQ(Play(), 1) << "the score's caller still hears back";
  EXPECT_TRUE(platform->unlocks.empty());
  EXPECT_TRUE(platform->reveals.empty());
  EXPECT_TRUE(platform->increments.empty());
  EXPECT_TRUE(platform->scores.empty());
  EXPECT_TRUE(platform->saves.empty());
  EXPECT_EQ(grants, 0);
  EXPECT_TRUE(GameServiceManager::ClaimedRewardKeys().empty()) << "a reward left for later";
  EXPECT_FALSE(GameServiceManager::AchievementProgress("survive"));
  EXPECT_FALSE(LocalPrefs::HasKey("GameSaveData"));

  ThrowawaySession::End();
  // The unlock refused during the session is not sent later by itself. The same call made again
  // gives exactly one backend call and one grant.
  GameServiceManager::UnlockAchievement("survive");
  EXPECT_EQ(platform->unlocks.size(), 1u);
  EXPECT_EQ(grants, 1) << "the reward comes at the next check";
}

}  // namespace
