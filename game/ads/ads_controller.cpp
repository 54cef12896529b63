#include "game/ads/ads_controller.h"

#include <utility>

namespace {

// SDK answers can outlive the controller (a test resets the engine, the app quits): they hold
// this handle and drop the answer once the controller is gone.
using Self = Ref<AdsController>;

}  // namespace

void AdsController::OnCreate() {
  KeepAcrossLoads(Object());
  Instance = this;
}

void AdsController::OnStart() { LoadConsentInfo(); }

void AdsController::OnDestroy() {
  for (FullScreenAd* ad : {static_cast<FullScreenAd*>(interstitialAd.get()),
                           static_cast<FullScreenAd*>(rewardedAd.get()),
                           static_cast<FullScreenAd*>(showingRewardedAd_.get())})
    if (ad) ad->Destroy();
  interstitialAd.reset();
  rewardedAd.reset();
  showingRewardedAd_.reset();
  if (Instance == this) Instance = nullptr;
}

// --- consent

void AdsController::LoadConsentInfo() {
  // A step that is still waiting for its answer covers this request too; a second one would
  // only stack a second consent form on the first.
  if (consentRunning_) return;
  IConsentSdk* consent = AdsSdk::Consent();
  if (!consent) {
    OnConsentInfoUpdated(FormError{0, "no consent SDK is installed"});
    return;
  }
  consentRunning_ = true;
  consent->Update(ConsentRequestParameters{},
                  [self = Self(this)](const std::optional<FormError>& error) {
                    if (AdsController* c = self.Get()) c->OnConsentInfoUpdated(error);
                  });
}

void AdsController::OnConsentInfoUpdated(const std::optional<FormError>& consentError) {
  if (consentError) {
    Log::Warning("AdsController: consent information update failed: {}", consentError->message);
    IsConsentAllowed = false;
    consentRunning_ = false;
    return;
  }
  Log::Debug("AdsController: consent information update passed");
  IConsentSdk* consent = AdsSdk::Consent();
  if (!consent) {
    OnConsentFormDone(FormError{0, "no consent SDK is installed"});
    return;
  }
  consentRunning_ = true;
  consent->LoadAndShowConsentFormIfRequired(
      [self = Self(this)](const std::optional<FormError>& error) {
        if (AdsController* c = self.Get()) c->OnConsentFormDone(error);
      });
}

void AdsController::OnConsentFormDone(const std::optional<FormError>& formError) {
  consentRunning_ = false;
  if (formError) {
    Log::Warning("AdsController: consent form failed: {}", formError->message);
    IsConsentAllowed = false;
    return;
  }
  const IConsentSdk* consent = AdsSdk::Consent();
  const bool canRequest = consent && consent->CanRequestAds();
  Log::Debug("AdsController: consent form passed, can request ads: {}", canRequest);
  if (!canRequest) return;
  IsConsentAllowed = true;
  Init_InterstitialAd();
  LoadRewardedAd();
  StartRoutine(PreloadRewardedAdDelayed());
}

Routine AdsController::PreloadRewardedAdDelayed() {
  co_await Wait{1};
  // An ad that is on screen by now is not a failed load.
  if (!IsRewardedAdsLoaded && !showingRewardedAd_) LoadRewardedAd();
}

// --- units

const std::string& AdsController::InterstitialUnit() const {
  return useTestIds ? InterstitialAd_Android_Test_ID : InterstitialAd_Android_Prod_ID;
}

const std::string& AdsController::RewardedUnit() const {
  return useTestIds ? RewardedAd_Android_Test_ID : RewardedAd_Android_Prod_ID;
}

// --- interstitial

void AdsController::Init_InterstitialAd() {
  const std::string& unit = InterstitialUnit();
  const AdRequest request;
  if (interstitialAd) {
    interstitialAd->Destroy();
    interstitialAd.reset();
  }
  IAdsSdk* ads = AdsSdk::Ads();
  const uint64_t id = ++interstitialLoadId_;
  if (!ads) {
    IsInterstitialLoaded = false;
    return;
  }
  ads->LoadInterstitial(unit, request,
                        [self = Self(this), id](std::shared_ptr<InterstitialAd> ad,
                                                const std::optional<AdError>& error) {
                          AdsController* c = self.Get();
                          if (!c || id != c->interstitialLoadId_) {
                            // Superseded by a later load, or nobody left to hold it.
                            if (ad) ad->Destroy();
                            return;
                          }
                          if (ad && !error) {
                            c->interstitialAd = std::move(ad);
                            c->IsInterstitialLoaded = true;
                            c->RegisterInterstitialAdEventHandlers(*c->interstitialAd);
                          } else {
                            if (ad) ad->Destroy();
                            c->IsInterstitialLoaded = false;
                          }
                        });
}

// The handlers of an ad this controller holds hold only `this`, small enough for std::function
// to keep in place, so an ad loaded mid-play allocates nothing here. They never outlive it:
// OnDestroy destroys every ad it holds, which drops their handlers.
void AdsController::RegisterInterstitialAdEventHandlers(InterstitialAd& ad) {
  ad.onFullScreenContentClosed = [this] {
    if (!Object().IsDestroyed()) Init_InterstitialAd();
  };
  ad.onFullScreenContentFailed = [this](const AdError&) {
    if (!Object().IsDestroyed()) Init_InterstitialAd();
  };
}

void AdsController::HandleOnAdClosed_InterstitialAd() { Init_InterstitialAd(); }

void AdsController::ShowNormalAd() {
  if (!IsConsentAllowed) LoadConsentInfo();
  if (!IsInterstitialLoaded) {
    Init_InterstitialAd();
    return;
  }
  ++counter;
  Log::Debug("Counter: {}/{}", counter, b4showFullAds);
  if (counter >= b4showFullAds) {
    counter = 0;
    if (interstitialAd) interstitialAd->Show();
  }
}

// --- rewarded

void AdsController::LoadRewardedAd() {
  if (rewardedAd) {
    rewardedAd->Destroy();
    rewardedAd.reset();
  }
  const AdRequest request;
  const std::string& unit = RewardedUnit();
  IAdsSdk* ads = AdsSdk::Ads();
  const uint64_t id = ++rewardedLoadId_;
  if (!ads) {
    IsRewardedAdsLoaded = false;
    return;
  }
  ads->LoadRewarded(
      unit, request,
      [self = Self(this), id](std::shared_ptr<RewardedAd> ad, const std::optional<AdError>& error) {
        AdsController* c = self.Get();
        if (!c || id != c->rewardedLoadId_) {
          if (ad) ad->Destroy();
          return;
        }
        if (ad && !error) {
          c->rewardedAd = std::move(ad);
          c->IsRewardedAdsLoaded = true;
          c->RegisterRewardedAdEventHandlers(*c->rewardedAd);
        } else {
          if (ad) ad->Destroy();
          c->IsRewardedAdsLoaded = false;
        }
      });
}

void AdsController::RegisterRewardedAdEventHandlers(RewardedAd& ad) {
  ad.onFullScreenContentClosed = [this] {
    if (!Object().IsDestroyed()) {
      DropShowingRewardedAd();
      OnCloseRewardedAd();
    }
    onRewardedAdEnded->Raise();
  };
  ad.onFullScreenContentFailed = [this](const AdError&) {
    if (!Object().IsDestroyed()) {
      DropShowingRewardedAd();
      LoadRewardedAd();
    }
    onRewardedAdEnded->Raise();
  };
}

void AdsController::DropShowingRewardedAd() {
  if (showingRewardedAd_) showingRewardedAd_->Destroy();
  showingRewardedAd_.reset();
}

void AdsController::OnCloseRewardedAd() { LoadRewardedAd(); }

bool AdsController::isRewardedAdReady() const { return IsRewardedAdsLoaded; }

void AdsController::ShowRewardedVideo() {
  if (!IsConsentAllowed) LoadConsentInfo();
  if (rewardedAd && IsRewardedAdsLoaded) {
    if (!rewardedAd->CanShowAd()) {
      // Kept, this ad would block every later request while reporting itself ready: replace
      // it. The asking screen hears of it only through onRewardedAdEnded.
      IsRewardedAdsLoaded = false;
      LoadRewardedAd();
      onRewardedAdEnded->Raise();
      return;
    }
    IsRewardedAdsLoaded = false;
    DropShowingRewardedAd();
    showingRewardedAd_ = std::move(rewardedAd);
    showingRewardedAd_->Show([self = Self(this)](const Reward&) {
      AdsController* c = self.Get();
      if (!c) return;
      c->counter = 0;
      onFinishAd->Raise();
    });
    return;
  }
  LoadRewardedAd();
  onFailAd->Raise();
}
