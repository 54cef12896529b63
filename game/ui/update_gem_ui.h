// UpdateGemUI: the gem page's balance label and its watch-an-ad button, which honours the
// daily cap and shows how many ads remain today.
#pragma once

#include <optional>
#include <string>

#include "engine/core.h"

class Button;
class Label;

class UpdateGemUI : public Component {
 public:
  Label* priceTxt = nullptr;
  Button* adsWatchButton = nullptr;
  Label* remainingAdsText = nullptr;

  void OnStart() override;
  void OnEnable() override;
  void OnFrame() override;
  void OnDestroy() override;

  // "Remaining: n", or at the cap when the ads come back.
  static std::string RemainingText(int remaining);

 private:
  void OnWatchAdButtonClicked();
  void OnDailyLimitChanged(int remaining);
  void UpdateButtonState();
  // The button image's own colour; the cap state tints it.
  std::optional<Color> baseColor_;
  int shownGems_ = -1;
};
