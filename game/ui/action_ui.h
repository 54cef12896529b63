// ActionUI: the power-up panel. Two buttons buy a speed boost or a shield with gems, at prices
// that climb with each purchase in the scene; the panel shows only while a run is playing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core.h"
#include "game/core/i_listener.h"

class Animator;
class Button;
class FadeGroup;
class Label;
class UiRect;
class ShieldItem;
class SpeedItem;

class ActionUI : public Component, public IListener {
 public:
  std::vector<int32_t> price_speed;
  Button* but_speed = nullptr;
  Label* price_speed_txt = nullptr;
  const Template* speedItemPrefab = nullptr;  // a SpeedItem template
  std::vector<int32_t> price_shield;
  Button* but_shield = nullptr;
  Label* price_shield_txt = nullptr;
  const Template* shieldItemPrefab = nullptr;  // a ShieldItem template

  void BuySpeed();
  void BuyShield();

  int32_t CurrentPriceSpeed() const { return price_speed[currentPriceSpeed]; }
  int32_t CurrentPriceShield() const { return price_shield[currentPriceShield]; }

  void OnStart() override;
  void OnFrame() override;

 private:
  void RefreshPrices();
  // The panel's show/hide animation: its fading group and a slide follow "isShow".
  void AnimateShow(bool show);
  int32_t currentPriceSpeed = 0;
  int32_t currentPriceShield = 0;
  Animator* anim = nullptr;
  FadeGroup* group_ = nullptr;
  UiRect* rect_ = nullptr;
  Vec2 shownPosition_;
  float shown_ = 0;                                       // 0 hidden .. 1 shown
  int32_t shownSpeedPrice_ = -1, shownShieldPrice_ = -1;  // what the labels show
};
