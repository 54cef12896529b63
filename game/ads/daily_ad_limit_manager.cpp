// Placeholder bodies until the daily cap lands.
#include "game/ads/daily_ad_limit_manager.h"

bool DailyAdLimitManager::CanWatchRewardedAd() const { return true; }
int DailyAdLimitManager::GetRemainingAds() const { return MAX_DAILY_REWARD_ADS; }
int DailyAdLimitManager::GetWatchedAdsToday() const { return 0; }
void DailyAdLimitManager::OnCreate() {
  if (!Instance) Instance = this;
}
void DailyAdLimitManager::OnStart() {}
void DailyAdLimitManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}
