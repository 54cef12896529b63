/*
 * Drives the daily cap on rewarded ads with a replaced clock and hand-raised finish events, so no
 * ad has to load or play. Start() stands for an app launch and Reward() for earned ads; results
 * are read from the live manager and from the stored preferences. The date takes effect at a
 * start, so a test sets it first and calls Start() afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/local_prefs.h"
#include "tests/game/ads/ads_fixture.h"

namespace {

class DailyAdLimitTest : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    today = "2024-06-01";
    // Reads the member at each call, so assigning today is enough to move the clock. It captures
    // this, and the base TearDown drops it before the fixture is gone.
    DailyAdLimitManager::clockForTests = [this] { return today; };
  }

  // An app start: the manager of the previous run is gone, a new one is created.
  DailyAdLimitManager& Start() {
    if (manager) Destroy(manager->Object());
    Frames(1);
    manager = Make("DailyAdLimitManager").AddComponent<DailyAdLimitManager>();
    Frames(1);
    return *manager;
  }

  static void Reward(int n) {
    for (int i = 0; i < n; ++i) AdsController::onFinishAd->Raise();
  }

  std::string today;
  DailyAdLimitManager* manager = nullptr;
};

TEST_F(DailyAdLimitTest, FirstLaunchStoresTodayAndStartsAtFive) {
  DailyAdLimitManager& m = Start();
  EXPECT_EQ(LocalPrefs::GetString("LastAdDate"), "2024-06-01");
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(LocalPrefs::GetInt("DailyAdCount", -1), 0);
  EXPECT_TRUE(m.CanWatchRewardedAd());
  EXPECT_EQ(m.GetRemainingAds(), 5);
}

TEST_F(DailyAdLimitTest, FiveEarnedRewardsReachTheCapAndASixthStillCounts) {
  DailyAdLimitManager& m = Start();
  std::vector<int> announced;
  DailyAdLimitManager::OnDailyLimitChanged->Add(this, [&](int r) { announced.push_back(r); });
  Reward(4);
  EXPECT_TRUE(m.CanWatchRewardedAd());
  Reward(1);
  EXPECT_FALSE(m.CanWatchRewardedAd());
  EXPECT_EQ(m.GetRemainingAds(), 0);
  Reward(1);
  EXPECT_EQ(m.GetWatchedAdsToday(), 6);
  EXPECT_EQ(LocalPrefs::GetInt("DailyAdCount"), 6);
  EXPECT_EQ(m.GetRemainingAds(), 0);
  // Remaining is 5 minus the count, held at 0: counts 1 to 6 announce 4, 3, 2, 1, 0, 0. The sixth
  // reward still announces.
  EXPECT_EQ(announced, (std::vector<int>{4, 3, 2, 1, 0, 0}));
}

// The count starts again only at the next start, and only when the stored date differs.
struct DateCase {
  const char* name;
  const char* nextDay;
  int remainingAfterRestart;
};

class DailyResetTest : public DailyAdLimitTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DailyResetTest, AtTheNextStart) {
  Start();
  Reward(5);
  today = GetParam().nextDay;
  EXPECT_FALSE(manager->CanWatchRewardedAd());  // a running app keeps the day it started with
  DailyAdLimitManager& m = Start();
  EXPECT_EQ(m.GetRemainingAds(), GetParam().remainingAfterRestart);
  EXPECT_EQ(LocalPrefs::GetString("LastAdDate"), GetParam().nextDay);
}

// ClockSetBack shows that dates are compared for difference, not order: an earlier day resets the
// count too. SameDay keeps the count of 5, leaving 5 - 5 = 0.
INSTANTIATE_TEST_SUITE_P(Dates, DailyResetTest,
                         ::testing::Values(DateCase{"NextDay", "2024-06-02", 5},
                                           DateCase{"ClockSetBack", "2024-05-31", 5},
                                           DateCase{"SameDay", "2024-06-01", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DailyAdLimitTest, TheDeviceClockGivesAnIsoDate) {
  // Takes off the clock set in SetUp so that Today() asks the device; only the shape of the date
  // can be checked.
  DailyAdLimitManager::clockForTests = nullptr;
  const std::string d = DailyAdLimitManager::Today();
  ASSERT_EQ(d.size(), 10u) << d;
  EXPECT_EQ(d[4], '-');
  EXPECT_EQ(d[7], '-');
}

}  // namespace
