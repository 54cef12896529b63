// AdsStandIn: the advertising SDK stand-in. Loads answer after a delay of real time with a
// configurable fill rate; shown ads are full-screen overlays with a countdown and a close
// button (AdOverlay). Every outcome can be forced through `options`, and `Record()` counts
// what happened, for tests and headless runs.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "engine/ref.h"
#include "game/ads/ads_sdk.h"
#include "platform/sdk/ads_options.h"

class AdOverlay;

struct AdsStandInRecord {
  int interstitialRequests = 0;
  int rewardedRequests = 0;
  int loadsFilled = 0;
  int loadsFailed = 0;  // no fill and load errors
  int interstitialsShown = 0;
  int rewardedShown = 0;
  int rewardsEarned = 0;
  int closedEarly = 0;  // rewarded ads closed before their reward
  int failedToShow = 0;
  std::string lastInterstitialUnit;
  std::string lastRewardedUnit;
};

class AdsStandIn : public IAdsSdk, public std::enable_shared_from_this<AdsStandIn> {
 public:
  explicit AdsStandIn(AdsStandInOptions options = {});

  // Read live: a test may change an outcome between two requests.
  AdsStandInOptions options;

  void LoadInterstitial(const std::string& adUnitId, const AdRequest& request,
                        InterstitialLoadCallback onLoaded) override;
  void LoadRewarded(const std::string& adUnitId, const AdRequest& request,
                    RewardedLoadCallback onLoaded) override;

  const AdsStandInRecord& Record() const { return record_; }
  // The full-screen ad on screen, or null.
  AdOverlay* ShowingAd() const;

 private:
  friend class StandInFullScreenAd;
  // Decides one load's answer now: empty for an ad, else the error.
  std::optional<AdError> DrawLoadAnswer(const std::string& adUnitId);
  template <class Ad, class Callback>
  void AnswerLoad(const char* kind, const std::string& adUnitId, Callback onLoaded);

  AdsStandInRecord record_;
  std::mt19937 random_;
  Ref<AdOverlay> showing_;
};
