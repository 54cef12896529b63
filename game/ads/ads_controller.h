// AdsController: the game's one gateway to the advertising and consent SDKs. Runs the consent
// step, keeps an interstitial and a rewarded ad loaded, shows an interstitial on every n-th
// counted game over, and reports rewarded-ad outcomes through two static events.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core.h"
#include "game/core/i_listener.h"

class AdsController : public Component, public IListener {
 public:
  static inline AdsController* Instance = nullptr;
  // FinishOravoAd: the user earned a rewarded ad's reward.
  static inline Event<> onFinishAd;
  // FailOravoAd: a rewarded ad was asked for but none was ready.
  static inline Event<> onFailAd;

  int32_t b4showFullAds = 3;

  void ShowNormalAd();
  void ShowRewardedVideo();
  bool isRewardedAdReady() const;
  void Init_InterstitialAd();
  void HandleOnAdClosed_InterstitialAd();

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  // The rest (unit identifiers, held ads, consent state) is private to the implementation.
};
