// AdsController: the game's one gateway to the advertising and consent SDKs. Runs the consent
// step, keeps an interstitial and a rewarded ad loaded, shows an interstitial on every n-th
// counted game over, and reports rewarded-ad outcomes through two static events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core.h"
#include "engine/world.h"
#include "game/ads/ads_sdk.h"
#include "game/core/i_listener.h"

class AdsController : public Component, public IListener {
 public:
  static inline PerWorld<AdsController*> Instance;
  // FinishOravoAd: the user earned a rewarded ad's reward.
  static inline PerWorld<Event<>> onFinishAd;
  // FailOravoAd: a rewarded ad was asked for but none was ready.
  static inline PerWorld<Event<>> onFailAd;
  // A rewarded ad that was asked for ended without onFailAd: it could not be shown, failed to
  // show, or was closed (after its reward, if earned). Lets a screen drop a reward handler
  // that would otherwise wait for the next reward of any screen.
  static inline PerWorld<Event<>> onRewardedAdEnded;

  // Unit identifiers, set by the content from assets/ads.json. The Android build reads only
  // the Android pair of each kind.
  std::string RewardedAd_Android_Prod_ID;
  std::string RewardedAd_IOS_Prod_ID;
  std::string RewardedAd_Android_Test_ID = "ca-app-pub-3940256099942544/5224354917";
  std::string RewardedAd_IOS_Test_ID = "ca-app-pub-3940256099942544/1712485313";
  std::string InterstitialAd_Android_Prod_ID;
  std::string InterstitialAd_IOS_Prod_ID;
  std::string InterstitialAd_Android_Test_ID = "ca-app-pub-3940256099942544/1033173712";
  std::string InterstitialAd_IOS_Test_ID = "ca-app-pub-3940256099942544/4411468910";

  int32_t b4showFullAds = 3;
  // Use the test units instead of the live ones (an editor setting).
  bool useTestIds = false;

  void ShowNormalAd();
  void ShowRewardedVideo();
  bool isRewardedAdReady() const;
  void Init_InterstitialAd();
  void HandleOnAdClosed_InterstitialAd();

  // Read-only views of the private state, for the screens' tests and diagnostics.
  int32_t Counter() const { return counter; }
  bool ConsentAllowed() const { return IsConsentAllowed; }
  bool InterstitialLoaded() const { return IsInterstitialLoaded; }
  bool ConsentStepRunning() const { return consentRunning_; }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  void LoadConsentInfo();
  void OnConsentInfoUpdated(const std::optional<FormError>& consentError);
  void OnConsentFormDone(const std::optional<FormError>& formError);
  Routine PreloadRewardedAdDelayed();
  void RegisterInterstitialAdEventHandlers(InterstitialAd& ad);
  void LoadRewardedAd();
  void RegisterRewardedAdEventHandlers(RewardedAd& ad);
  void OnCloseRewardedAd();
  void DropShowingRewardedAd();
  const std::string& InterstitialUnit() const;
  const std::string& RewardedUnit() const;

  std::shared_ptr<InterstitialAd> interstitialAd;
  std::shared_ptr<RewardedAd> rewardedAd;
  // The rewarded ad on screen. Kept apart from the held one, so that a load asked for while it
  // plays (the preload retry, another request) does not destroy it under the player.
  std::shared_ptr<RewardedAd> showingRewardedAd_;
  bool IsRewardedAdsLoaded = false;
  bool IsInterstitialLoaded = false;
  int32_t counter = 0;
  bool IsConsentAllowed = false;

  // A consent step is waiting for an SDK answer; another request does not start a second one.
  bool consentRunning_ = false;
  // Only the answer to the latest load of each kind counts; older ones are destroyed.
  uint64_t interstitialLoadId_ = 0;
  uint64_t rewardedLoadId_ = 0;
};
