// AskContinueUI: the continue offer after the first death of a run. A short countdown during
// which the player continues by watching a rewarded ad or paying gems, or declines.
#pragma once

#include <cstdint>

#include "engine/core.h"

class Button;
class Label;
class UiImage;

class AskContinueUI : public Component {
 public:
  float autoCloseTime = 3;
  int32_t useGemsCost = 10;
  UiImage* circleImage = nullptr;
  Label* countdownTxt = nullptr;  // whole seconds left, beside the circle; may be unset
  Button* ButGems = nullptr;
  Button* ButAd = nullptr;

  void WatchAdForContinue();
  void UseGems();
  void Skip();

  float Counting() const { return counting; }
  bool IsWatchingVideoAd() const { return isWatchingVideoAd; }

  void OnEnable() override;
  void OnFrame() override;
  void OnDisable() override;

 private:
  void ContinueGame();
  void Unsubscribe();
  void ShowCountdown();
  float counting = 0;
  bool isWatchingVideoAd = false;
  int shownSeconds_ = -1;
};
