// Placeholder bodies until the ads controller lands.
#include "game/ads/ads_controller.h"

void AdsController::ShowNormalAd() {}
void AdsController::ShowRewardedVideo() { onFailAd.Raise(); }
bool AdsController::isRewardedAdReady() const { return false; }
void AdsController::Init_InterstitialAd() {}
void AdsController::HandleOnAdClosed_InterstitialAd() {}
void AdsController::OnCreate() { Instance = this; }
void AdsController::OnStart() {}
void AdsController::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}
