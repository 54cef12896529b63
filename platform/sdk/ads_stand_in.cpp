/*
 * Answers ad loads after a delay and runs the shows of the ads it hands out. A load goes through
 * AnswerLoad, which draws an error or passes a new ad object to the caller's callback. Showing
 * that ad opens an AdOverlay, whose callbacks update the shared record and post the reward and the
 * ad's events to the game loop. Ads, overlays and pending answers refer to the SDK by weak
 * pointer, so it can go away while they are outstanding.
 */
#include "platform/sdk/ads_stand_in.h"

#include <utility>

#include "engine/log.h"
#include "engine/main_thread.h"
#include "platform/sdk/ad_overlay.h"
#include "platform/sdk/stand_in_scheduler.h"

// The shared part of both ad kinds: one show, its overlay and its events.
class StandInFullScreenAd {
 public:
  StandInFullScreenAd(std::weak_ptr<AdsStandIn> sdk, AdOverlay::Kind kind)
      : sdk_(std::move(sdk)), kind_(kind) {}

  bool destroyed = false;
  bool shown = false;

  // Starts the show of `self` (the ad object that owns this part).
  template <class Ad>
  void Show(const std::shared_ptr<Ad>& self, std::function<void(const Reward&)> onReward) {
    std::shared_ptr<AdsStandIn> sdk = sdk_.lock();
    if (destroyed || !sdk) return;
    const bool rewarded = kind_ == AdOverlay::Kind::Rewarded;
    // A forced failure leaves `shown` false, so the same ad can be shown once the option is
    // cleared. A second show fails for good, with code 1 instead of 0, and leaves a running
    // overlay alone.
    if (shown || sdk->options.failToShow) {
      ++sdk->record_.failedToShow;
      Log::Debug("AdsStandIn: {} ad failed to show", rewarded ? "rewarded" : "interstitial");
      const AdError error{shown ? 1 : 0,
                          shown ? "The ad has already been shown." : "The ad failed to show."};
      Fire(self, [error](Ad& ad) {
        if (auto fn = ad.onFullScreenContentFailed) fn(error);
      });
      return;
    }
    shown = true;
    if (rewarded)
      ++sdk->record_.rewardedShown;
    else
      ++sdk->record_.interstitialsShown;
    Log::Debug("AdsStandIn: {} ad shown ({} so far)", rewarded ? "rewarded" : "interstitial",
               rewarded ? sdk->record_.rewardedShown : sdk->record_.interstitialsShown);

    // The options are read at this moment; changing them later does not alter an ad that is
    // already up.
    AdOverlay* overlay = AdOverlay::Open(kind_, sdk->options.adSeconds, sdk->options.autoMode,
                                         sdk->options.closeEarly);
    overlay_.Set(overlay);
    sdk->showing_.Set(overlay);
    // The overlay's callbacks must not keep the ad alive: a caller that drops its last reference
    // gets no more events, though the record still counts what happened.
    std::weak_ptr<Ad> weak = self;
    std::weak_ptr<AdsStandIn> weakSdk = sdk_;
    if (rewarded)
      overlay->onCountdownDone = [weak, weakSdk, onReward = std::move(onReward)] {
        if (auto s = weakSdk.lock()) ++s->record_.rewardsEarned;
        Log::Debug("AdsStandIn: reward earned");
        // The reward is counted at once, but its handler runs later from the game loop, so an ad
        // destroyed in between pays nothing.
        MainThread::Post([weak, onReward] {
          std::shared_ptr<Ad> ad = weak.lock();
          if (ad && !ad->part.destroyed && onReward) onReward(Reward{"gems", 1});
        });
      };
    // The closed event is raised with or without a reward; only a rewarded ad closed before its
    // countdown ended adds to closedEarly.
    overlay->onClosed = [weak, weakSdk, rewarded](bool countdownDone) {
      if (auto s = weakSdk.lock())
        if (rewarded && !countdownDone) ++s->record_.closedEarly;
      Log::Debug("AdsStandIn: {} ad closed{}", rewarded ? "rewarded" : "interstitial",
                 rewarded && !countdownDone ? " before its reward" : "");
      if (std::shared_ptr<Ad> ad = weak.lock())
        Fire(ad, [](Ad& a) {
          if (auto fn = a.onFullScreenContentClosed) fn();
        });
    };
  }

  // The flag silences events already posted but not yet run, and Dismiss removes the overlay
  // without a closed event. A destroyed ad cannot be shown again, since Show returns at once.
  void Destroy() {
    destroyed = true;
    if (AdOverlay* overlay = overlay_.Get()) overlay->Dismiss();
  }

 private:
  // Raises an ad event on the game loop, unless the ad is destroyed by then. The handler is a
  // copy and the ad is held, so the handler may destroy or drop the ad.
  template <class Ad, class Fn>
  static void Fire(const std::shared_ptr<Ad>& ad, Fn fn) {
    MainThread::Post([weak = std::weak_ptr<Ad>(ad), fn] {
      std::shared_ptr<Ad> held = weak.lock();
      if (held && !held->part.destroyed) fn(*held);
    });
  }

  std::weak_ptr<AdsStandIn> sdk_;
  AdOverlay::Kind kind_;
  Ref<AdOverlay> overlay_;
};

namespace {

class StandInInterstitial final : public InterstitialAd,
                                  public std::enable_shared_from_this<StandInInterstitial> {
 public:
  explicit StandInInterstitial(std::weak_ptr<AdsStandIn> sdk)
      : part(std::move(sdk), AdOverlay::Kind::Interstitial) {}
  StandInFullScreenAd part;

  void Show() override { part.Show(shared_from_this(), nullptr); }
  void Destroy() override {
    // Clearing the handlers also releases what they captured. An event handler may still call
    // this, because it runs from a copy.
    onFullScreenContentClosed = nullptr;
    onFullScreenContentFailed = nullptr;
    part.Destroy();
  }
};

class StandInRewarded final : public RewardedAd,
                              public std::enable_shared_from_this<StandInRewarded> {
 public:
  // `part` is declared before `sdk_`, so it is built first and copies the pointer before the move
  // empties it. Swapping the two declarations would give `part` an empty pointer.
  explicit StandInRewarded(std::weak_ptr<AdsStandIn> sdk)
      : part(sdk, AdOverlay::Kind::Rewarded), sdk_(std::move(sdk)) {}
  StandInFullScreenAd part;

  bool CanShowAd() const override {
    std::shared_ptr<AdsStandIn> sdk = sdk_.lock();
    return sdk && !part.destroyed && !part.shown && !sdk->options.cannotShow;
  }
  void Show(std::function<void(const Reward&)> onUserEarnedReward) override {
    part.Show(shared_from_this(), std::move(onUserEarnedReward));
  }
  void Destroy() override {
    onFullScreenContentClosed = nullptr;
    onFullScreenContentFailed = nullptr;
    part.Destroy();
  }

 private:
  std::weak_ptr<AdsStandIn> sdk_;
};

}  // namespace

// The seed is used here only; changing options.seed afterwards does not restart the draws.
AdsStandIn::AdsStandIn(AdsStandInOptions o) : options(o), random_(o.seed) {}

AdOverlay* AdsStandIn::ShowingAd() const { return showing_.Get(); }

std::optional<AdError> AdsStandIn::DrawLoadAnswer(const std::string& adUnitId) {
  if (adUnitId.empty()) return AdError{1, "Invalid request: the ad unit id is empty."};
  if (options.loadError) return AdError{2, "Network error."};
  // Drawn even at a full fill rate, so a change of the rate keeps later draws in step.
  const float draw = std::uniform_real_distribution<float>(0.0f, 1.0f)(random_);
  if (draw >= options.fillRate) return AdError{3, "No fill."};
  return std::nullopt;
}

// Answers a load after the stand-in's delay, as the network would: an error or a fresh ad.
template <class Ad, class Callback>
void AdsStandIn::AnswerLoad(const char* kind, const std::string& adUnitId, Callback onLoaded) {
  // This needs the SDK to be owned by a shared_ptr. Otherwise the weak pointer is empty and the
  // load is never answered.
  std::weak_ptr<AdsStandIn> weak = weak_from_this();
  // Made with the request, not in the answer's frame (mid-play when a continue reloads an ad).
  auto ad = std::make_shared<Ad>(weak);
  // The delay is fixed at the request, but the outcome is decided when the answer runs, with the
  // options of that time. The lambda is mutable so that the ad can be moved out of it.
  StandInScheduler::After(options.answerDelay, [weak, kind, adUnitId, ad = std::move(ad),
                                                onLoaded = std::move(onLoaded)]() mutable {
    std::shared_ptr<AdsStandIn> self = weak.lock();
    if (!self || !onLoaded) return;
    if (std::optional<AdError> error = self->DrawLoadAnswer(adUnitId)) {
      ++self->record_.loadsFailed;
      Log::Debug("AdsStandIn: {} load failed: {}", kind, error->message);
      onLoaded(nullptr, error);
      return;
    }
    ++self->record_.loadsFilled;
    // The callback receives the only strong reference to the ad; if it does not keep it, the ad is
    // gone when the callback is done.
    onLoaded(std::move(ad), std::nullopt);
  });
}

// Requests are counted at once and answers later, so the request counts run ahead of loadsFilled
// plus loadsFailed while loads are pending.
void AdsStandIn::LoadInterstitial(const std::string& adUnitId, const AdRequest& /*request*/,
                                  InterstitialLoadCallback onLoaded) {
  ++record_.interstitialRequests;
  record_.lastInterstitialUnit = adUnitId;
  AnswerLoad<StandInInterstitial>("interstitial", adUnitId, std::move(onLoaded));
}

void AdsStandIn::LoadRewarded(const std::string& adUnitId, const AdRequest& /*request*/,
                              RewardedLoadCallback onLoaded) {
  ++record_.rewardedRequests;
  record_.lastRewardedUnit = adUnitId;
  AnswerLoad<StandInRewarded>("rewarded", adUnitId, std::move(onLoaded));
}
