/*
 * Counts earned rewarded ads in LocalPrefs beside the date they belong to, so the cap outlives a
 * restart. The check made at creation zeroes a count stored under another date; after that, each
 * onFinishAd from AdsController adds one and flushes. The queries keep no copy of their own but
 * read the stored count on each call.
 */
#include "game/ads/daily_ad_limit_manager.h"

#include <algorithm>

#include "engine/local_prefs.h"
#include "engine/numbers.h"
#include "engine/wall_clock.h"
#include "game/ads/ads_controller.h"

std::string DailyAdLimitManager::Today() {
  if (clockForTests.Get()) return clockForTests.Get()();
  // Through the engine's calendar, so a replay sees the date its recording saw.
  return WallClock::LocalDate();
}

bool DailyAdLimitManager::CanWatchRewardedAd() const {
  return GetWatchedAdsToday() < MAX_DAILY_REWARD_ADS;
}

int DailyAdLimitManager::GetRemainingAds() const {
  // Clamped because counting does not stop at the cap: with 7 stored, 5 - 7 = -2 is reported as 0.
  return std::max(0, MAX_DAILY_REWARD_ADS - GetWatchedAdsToday());
}

int DailyAdLimitManager::GetWatchedAdsToday() const {
  return LocalPrefs::GetInt(DAILY_AD_COUNT_KEY, 0);
}

void DailyAdLimitManager::OnCreate() {
  if (!Instance) {
    Instance = this;
    CheckDailyReset();
  }
  KeepAcrossLoads(Object());
}

void DailyAdLimitManager::OnStart() {
  AdsController::onFinishAd->Add(this, [this] { OnRewardedAdWatched(); });
}

void DailyAdLimitManager::OnDestroy() {
  // The handler captured this, so it has to leave the event before the component goes.
  AdsController::onFinishAd->RemoveAll(this);
  if (Instance == this) Instance = nullptr;
}

void DailyAdLimitManager::CheckDailyReset() {
  const std::string today = Today();
  // Any other date, later or earlier (a clock set back), starts a new count.
  if (LocalPrefs::GetString(LAST_DATE_KEY, "") != today) {
    LocalPrefs::SetString(LAST_DATE_KEY, today);
    LocalPrefs::SetInt(DAILY_AD_COUNT_KEY, 0);
    LocalPrefs::Flush();
  }
  if (OnDailyLimitChanged->HasSubscribers()) OnDailyLimitChanged->Raise(GetRemainingAds());
}

void DailyAdLimitManager::OnRewardedAdWatched() {
  LocalPrefs::SetInt(DAILY_AD_COUNT_KEY, Numbers::SaturatingAdd(GetWatchedAdsToday(), 1));
  LocalPrefs::Flush();
  if (OnDailyLimitChanged->HasSubscribers()) OnDailyLimitChanged->Raise(GetRemainingAds());
}
