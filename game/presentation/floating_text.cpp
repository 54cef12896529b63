#include "game/presentation/floating_text.h"

#include "engine/camera.h"
#include "engine/ui_label.h"
#include "engine/ui_rect.h"

void FloatingText::SetText(const std::string& text, Color color, Vec2 worldPos) {
  currentPos = worldPos;
  age_ = 0;  // a label taken over while still showing starts its life again
  baseColor_ = color;
  if (!floatingText) return;
  floatingText->color = color;
  floatingText->text = text;
}

void FloatingText::OnEnable() { age_ = 0; }

void FloatingText::OnFrame() {
  age_ += Time::Delta();
  if (age_ >= lifetime) {
    Object().SetActive(false);
    return;
  }
  if (!floatingText) return;
  // It rises above its world point, so it stays with the world while the camera moves.
  if (Camera* cam = Camera::Main()) {
    const Vec2 p{currentPos.x, currentPos.y + riseSpeed * age_};
    if (auto* rect = floatingText->GetComponent<UiRect>())
      rect->SetScreenPosition(cam->WorldToScreen(p));
  }
  // Fully opaque for the first half of its life, then fading out.
  const float fade = Clamp01(2.0f * (lifetime - age_) / lifetime);
  floatingText->color = {baseColor_.r, baseColor_.g, baseColor_.b, baseColor_.a * fade};
}
