#include "game/ui/ask_continue_ui.h"

#include <cmath>

#include "engine/ui.h"
#include "game/ads/ads_controller.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/ui/menu_manager.h"

void AskContinueUI::OnEnable() {
  counting = autoCloseTime;
  // Taken once: the offer's buttons keep these states until it closes.
  if (ButAd)
    ButAd->interactable = AdsController::Instance && AdsController::Instance->isRewardedAdReady();
  if (ButGems) ButGems->interactable = GlobalValue::GemsAll() >= useGemsCost;
  ShowCountdown();
}

void AskContinueUI::OnFrame() {
  if (isWatchingVideoAd) return;
  if (counting > 0) {
    counting -= Time::Delta();
    if (circleImage) circleImage->fillAmount = autoCloseTime > 0 ? counting / autoCloseTime : 0;
    ShowCountdown();
  } else {
    Skip();
  }
}

void AskContinueUI::OnDisable() { Unsubscribe(); }

void AskContinueUI::ShowCountdown() {
  if (!countdownTxt) return;
  // 3, 2, 1 as the seconds run out.
  const int seconds = counting > 0 ? static_cast<int>(std::ceil(counting)) : 0;
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  countdownTxt->text = fmt::format("{}", seconds);
}

void AskContinueUI::WatchAdForContinue() {
  // A second press must not add a second continue for the same reward.
  Unsubscribe();
  AdsController::onFinishAd->Add(this, [this] { ContinueGame(); });
  AdsController::onFailAd->Add(this, [this] { Skip(); });
  if (AdsController::Instance) {
    AdsController::Instance->ShowRewardedVideo();
  } else {
    Skip();  // no ad can come; treated like an ad that was not ready
  }
  isWatchingVideoAd = true;
}

void AskContinueUI::UseGems() {
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() - useGemsCost);
  ContinueGame();
}

void AskContinueUI::ContinueGame() {
  if (GameManager::Instance) GameManager::Instance->Continues();
  Log::Debug("CONTINUE GAME");
}

void AskContinueUI::Skip() {
  if (AdsController::Instance) AdsController::Instance->ShowNormalAd();
  if (MenuManager::Instance) MenuManager::Instance->ShowGameoverPanel();
}

void AskContinueUI::Unsubscribe() {
  AdsController::onFinishAd->RemoveAll(this);
  AdsController::onFailAd->RemoveAll(this);
}
