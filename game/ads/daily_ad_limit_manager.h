// DailyAdLimitManager: caps the rewarded ads watched for gems at five per calendar day,
// counting every earned reward and announcing the remaining number.
#pragma once

#include <functional>
#include <string>

#include "engine/core.h"
#include "engine/world.h"

class DailyAdLimitManager : public Component {
 public:
  static constexpr int MAX_DAILY_REWARD_ADS = 5;
  static constexpr const char* LAST_DATE_KEY = "LastAdDate";
  static constexpr const char* DAILY_AD_COUNT_KEY = "DailyAdCount";

  static inline PerWorld<DailyAdLimitManager*> Instance;
  // DailyLimitChanged(int remaining)
  static inline PerWorld<Event<int>> OnDailyLimitChanged;

  // Today's local date as "yyyy-MM-dd". Tests replace it; null means the device clock.
  static inline PerWorld<std::function<std::string()>> clockForTests;
  static std::string Today();

  bool CanWatchRewardedAd() const;
  int GetRemainingAds() const;
  int GetWatchedAdsToday() const;

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  void CheckDailyReset();
  void OnRewardedAdWatched();
};
