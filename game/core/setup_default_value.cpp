#include "game/core/setup_default_value.h"

#include <algorithm>

#include "engine/ui.h"
#include "game/core/global_value.h"

void SetupDefaultValue::OnStart() {
  Time::SetTargetFrameRate(setFPS == FPSType::FPS_60 ? 60 : 30);
  if (GlobalValue::allDataClear()) {
    // Replaces the wallet: the flag means "start as a fresh install".
    GlobalValue::SetGemsAll(defaultGems);
    GlobalValue::SetAllDataClear(false);
  }
  Log::Debug("Global Value: {}", GlobalValue::rewardedVideoAd);
  StartRoutine(LoadingCo());
}

float SetupDefaultValue::BarValue(float progress) {
  // The load's progress stops at 0.9 until the new scene takes over.
  return std::clamp(progress / 0.9f, 0.0f, 1.0f);
}

std::string SetupDefaultValue::PercentText(float progress) {
  return std::to_string(static_cast<int>(BarValue(progress) * 100.0f)) + "%";
}

Routine SetupDefaultValue::LoadingCo() {
  if (loadSceneObj) loadSceneObj->SetActive(false);
  co_await Wait(showTime);
  if (loadSceneObj) loadSceneObj->SetActive(true);
  load_ = Scenes::LoadInBackground(loadSceneName);
  // An unknown scene has been logged by the loader; the boot screen stays.
  if (load_->Failed()) co_return;
  while (!load_->IsDone()) {
    const float p = load_->Progress();
    if (slider) slider->SetValue(BarValue(p));
    if (progressTxt) progressTxt->text = PercentText(p);
    co_await NextFrame();
  }
}
