#include "game/ui/oravo_ad_ui.h"

#include <fmt/format.h>

#include "engine/numbers.h"
#include "engine/ui.h"
#include "game/ads/ads_controller.h"
#include "game/core/global_value.h"
#include "game/presentation/sound_manager.h"

void OravoAdUI::OnCreate() {
  Instance = this;
  if (AskWatch) AskWatch->SetActive(false);
  if (RewardMessage) RewardMessage->SetActive(false);
}

void OravoAdUI::OnStart() {
  for (Label* label : rewardedTxts)
    if (label) label->text += fmt::format("{}", GlobalValue::rewardedVideoAd);
  Log::Debug("OravoAdUI Global Value: {}", GlobalValue::rewardedVideoAd);
}

void OravoAdUI::OnFrame() {
  if (noAdLeft_ <= 0) return;
  noAdLeft_ -= Time::UnscaledDelta();
  if (noAdLeft_ <= 0) SayNoAd(false);
}

void OravoAdUI::SayNoAd(bool on) {
  noAdLeft_ = on ? noAdSeconds : 0;
  for (Label* label : noAdTxts)
    if (label) label->text = on ? kNoAdText : "";
}

void OravoAdUI::OnDisable() {
  Unsubscribe();
  SayNoAd(false);
}

void OravoAdUI::OnDestroy() {
  Unsubscribe();
  if (Instance == this) Instance = nullptr;
}

void OravoAdUI::ShowAsk() {
  SayNoAd(false);
  if (AskWatch) AskWatch->SetActive(true);
  if (RewardMessage) RewardMessage->SetActive(false);
}

void OravoAdUI::ShowMessage() {
  if (AskWatch) AskWatch->SetActive(false);
  if (RewardMessage) RewardMessage->SetActive(true);
}

bool OravoAdUI::IsAwaitingReward() const { return AdsController::onFinishAd->Contains(this); }

void OravoAdUI::ShowRewardAd() {
  // One subscription per request: the reward of one ad pays once.
  Unsubscribe();
  SayNoAd(false);
  AdsController::onFinishAd->Add(this, [this] { DoReward(); });
  // The subscription lasts only as long as this request: left waiting, it would pay gems for
  // the next reward of any screen (a continue bought with an ad, for one).
  AdsController::onFailAd->Add(this, [this] {
    OnAdFailed();
    SayNoAd(true);  // the controller has asked for a load: the next press may find one
  });
  AdsController::onRewardedAdEnded->Add(this, [this] { OnAdFailed(); });
  if (AdsController::Instance)
    AdsController::Instance->ShowRewardedVideo();
  else {
    OnAdFailed();
    SayNoAd(true);
  }
}

void OravoAdUI::DoReward() {
  GlobalValue::SetGemsAll(
      Numbers::SaturatingAdd(GlobalValue::GemsAll(), GlobalValue::rewardedVideoAd.Get()));
  SoundManager::PlaySfx(sound);
  ShowMessage();
  if (SoundManager::Instance) SoundManager::PlaySfx(SoundManager::Instance->soundRewarded);
  Unsubscribe();
}

void OravoAdUI::OnAdFailed() { Unsubscribe(); }

void OravoAdUI::Unsubscribe() {
  AdsController::onFinishAd->RemoveAll(this);
  AdsController::onFailAd->RemoveAll(this);
  AdsController::onRewardedAdEnded->RemoveAll(this);
}
