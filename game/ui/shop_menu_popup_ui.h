// ShopMenuPopupUI: the shop popup, shown and hidden through a fading group.
#pragma once

#include "engine/core.h"
#include "engine/world.h"

class FadeGroup;

class ShopMenuPopupUI : public Component {
 public:
  static inline PerWorld<ShopMenuPopupUI*> instance;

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
