// Placeholder bodies until the shop lands.
#include "game/ui/shop_menu_popup_ui.h"

void ShopMenuPopupUI::Show() {}
void ShopMenuPopupUI::Hide() {}
void ShopMenuPopupUI::ShowShop() {}
void ShopMenuPopupUI::HideShop() {}
void ShopMenuPopupUI::OnCreate() {}
void ShopMenuPopupUI::OnDestroy() {}
