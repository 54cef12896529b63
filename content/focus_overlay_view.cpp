/*
 * Compares the object's x scale with openScale and switches the sprite only on a change.
 */
#include "content/focus_overlay_view.h"

#include "engine/sprite_view.h"

void FocusOverlayView::OnFrame() {
  if (!sprite) return;
  const bool closed = Object().localScale.x < openScale - 0.001f;
  if (sprite->IsEnabled() != closed) sprite->SetEnabled(closed);
}
