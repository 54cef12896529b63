/*
 * Sends the static Show and Hide to the one registered popup, which opens itself as soon as it is
 * created.
 */
#include "game/ui/shop_menu_popup_ui.h"

#include "engine/ui.h"
#include "game/presentation/sound_manager.h"

void ShopMenuPopupUI::OnCreate() {
  if (instance && instance != this) {
    Destroy(Object());
    return;
  }
  // Set before Show, which reaches the popup only through instance; canvasG must be fetched first
  // too, or ShowShop would skip the fade group.
  instance = this;
  canvasG = GetComponent<FadeGroup>();
  Show();
}

void ShopMenuPopupUI::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ShopMenuPopupUI::Show() {
  if (instance) instance->ShowShop();
}

void ShopMenuPopupUI::Hide() {
  SoundManager::Click();
  if (instance) instance->HideShop();
}

void ShopMenuPopupUI::ShowShop() {
  if (canvasG) {
    canvasG->alpha = 1;
    canvasG->interactable = true;
    canvasG->blocksInput = true;
  }
  isOpen = true;
}

void ShopMenuPopupUI::HideShop() {
  Log::Debug("HIDE SHOP");
  SoundManager::Click();
  if (canvasG) {
    canvasG->alpha = 0;
    canvasG->interactable = false;
    canvasG->blocksInput = false;
  }
  isOpen = false;
  Object().SetActive(false);
}
