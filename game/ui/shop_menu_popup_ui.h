// ShopMenuPopupUI: the shop popup, shown and hidden through a fading group.
#pragma once

#include "engine/core.h"

class FadeGroup;

class ShopMenuPopupUI : public Component {
 public:
  static inline ShopMenuPopupUI* instance = nullptr;

  bool isOpen = false;

  static void Show();
  static void Hide();
  void ShowShop();
  void HideShop();

  void OnCreate() override;
  void OnDestroy() override;

 private:
  FadeGroup* canvasG = nullptr;
};
