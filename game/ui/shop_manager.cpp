// Placeholder bodies until the shop lands.
#include "game/ui/shop_manager.h"

void ShopManager::SwichPanel(FadeGroup*) {}
void ShopManager::OnStart() {}
void ShopManager::SetShown(FadeGroup*, bool) {}
