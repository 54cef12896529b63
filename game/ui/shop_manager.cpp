/*
 * Shows one page of canvasGroups at a time, beginning with the first; a hidden page also stops
 * taking input.
 */
#include "game/ui/shop_manager.h"

#include "engine/ui.h"
#include "game/presentation/sound_manager.h"

void ShopManager::SetShown(FadeGroup* g, bool shown) {
  if (!g) return;
  g->alpha = shown ? 1.0f : 0.0f;
  g->interactable = shown;
  g->blocksInput = shown;
}

void ShopManager::OnStart() {
  for (FadeGroup* g : canvasGroups) SetShown(g, false);
  if (!canvasGroups.empty()) SetShown(canvasGroups.front(), true);
}

void ShopManager::SwichPanel(FadeGroup* group) {
  for (FadeGroup* g : canvasGroups) {
    // A group that is not in the list changes nothing, so the open page stays.
    if (g != group) continue;
    for (FadeGroup* other : canvasGroups) SetShown(other, false);
    SetShown(g, true);
    break;
  }
  SoundManager::Click();
}
