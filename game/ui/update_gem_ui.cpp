#include "game/ui/update_gem_ui.h"

#include <fmt/format.h>

#include "engine/ui.h"
#include "game/ads/ads_controller.h"
#include "game/ads/daily_ad_limit_manager.h"
#include "game/core/global_value.h"

void UpdateGemUI::OnStart() {
  DailyAdLimitManager::OnDailyLimitChanged->Add(
      this, [this](int remaining) { OnDailyLimitChanged(remaining); });
  // Added after the scene's own handlers, so the prompt has subscribed its reward by the time
  // this one runs.
  if (adsWatchButton) adsWatchButton->AddListener(this, [this] { OnWatchAdButtonClicked(); });
}

void UpdateGemUI::OnEnable() { UpdateButtonState(); }

void UpdateGemUI::OnFrame() {
  const int gems = GlobalValue::GemsAll();
  if (!priceTxt || gems == shownGems_) return;
  shownGems_ = gems;
  priceTxt->text = fmt::format("x{}", gems);
}

void UpdateGemUI::OnDestroy() { DailyAdLimitManager::OnDailyLimitChanged->RemoveAll(this); }

std::string UpdateGemUI::RemainingText(int remaining) {
  return remaining > 0 ? fmt::format("Remaining: {}", remaining)
                       : std::string("No more ads today: back tomorrow");
}

void UpdateGemUI::UpdateButtonState() {
  if (!DailyAdLimitManager::Instance) return;
  // The count is read here too, not only from the cap's event: that is raised at launch, before
  // this page has subscribed.
  if (remainingAdsText)
    remainingAdsText->text = RemainingText(DailyAdLimitManager::Instance->GetRemainingAds());
  if (!adsWatchButton) return;
  const bool can = DailyAdLimitManager::Instance->CanWatchRewardedAd();
  adsWatchButton->interactable = can;
  if (UiImage* image = adsWatchButton->targetImage) {
    if (!baseColor_) baseColor_ = image->color;
    const float k = can ? 1.0f : 0.5f;
    image->color = {baseColor_->r * k, baseColor_->g * k, baseColor_->b * k, baseColor_->a};
  }
}

void UpdateGemUI::OnWatchAdButtonClicked() {
  DailyAdLimitManager* limit = DailyAdLimitManager::Instance;
  AdsController* ads = AdsController::Instance;
  if (limit && limit->CanWatchRewardedAd() && ads && ads->isRewardedAdReady())
    ads->ShowRewardedVideo();
}

void UpdateGemUI::OnDailyLimitChanged(int remaining) {
  UpdateButtonState();
  if (remainingAdsText) remainingAdsText->text = RemainingText(remaining);
}
