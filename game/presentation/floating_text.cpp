#include "game/presentation/floating_text.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/ui_label.h"
#include "engine/ui_rect.h"

namespace {

// Kept this far in from the screen's edges (reference pixels).
constexpr float kScreenMargin = 16;
// At least the advance of one character of the bold UI font (capitals and digits), per pixel
// of font size: labels are kept in by their text's width rather than their rect's, so a short
// text stays near its point.
constexpr float kCharWidthPerSize = 0.78f;

// The label's middle on screen: over its world point, moved in as far as it takes to keep the
// whole text on screen (a point near an edge, the throw zone at the far left for one).
Vec2 OnScreen(const Label& label, Vec2 box, Vec2 screen) {
  const UiRect::Rect s = UiRect::Screen();
  const float textWidth =
      kCharWidthPerSize * label.fontSize * static_cast<float>(label.text.size());
  const float halfW = std::min(box.x, textWidth) / 2 + kScreenMargin;
  const float halfH = std::min(box.y, label.fontSize * 1.3f) / 2 + kScreenMargin;
  const auto keep = [](float v, float lo, float hi) {
    return lo <= hi ? std::clamp(v, lo, hi) : (lo + hi) / 2;
  };
  return {keep(screen.x, s.min.x + halfW, s.max.x - halfW),
          keep(screen.y, s.min.y + halfH, s.max.y - halfH)};
}

}  // namespace

void FloatingText::SetText(const std::string& text, Color color, Vec2 worldPos) {
  currentPos = worldPos;
  age_ = 0;  // a label taken over while still showing starts its life again
  baseColor_ = color;
  if (!floatingText) return;
  floatingText->color = color;
  floatingText->text = text;
  // Placed now, so not even its first frame shows it off the screen.
  if (Camera* cam = Camera::Main()) Place(*cam, worldPos);
}

void FloatingText::Place(const Camera& cam, Vec2 worldPos) {
  // The label's rect, looked up again only when the label changes (or its object is gone).
  if (rectOf_ != floatingText || !rect_) {
    rectOf_ = floatingText;
    rect_.Set(floatingText->GetComponent<UiRect>());
  }
  UiRect* rect = rect_.Get();
  if (!rect) return;
  const UiRect::Rect parent = rect->ParentScreenRect();
  rect->SetScreenPosition(
      OnScreen(*floatingText, rect->SizeIn(parent), cam.WorldToScreen(worldPos)), parent);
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
  if (Camera* cam = Camera::Main()) Place(*cam, {currentPos.x, currentPos.y + riseSpeed * age_});
  // Fully opaque for the first half of its life, then fading out.
  const float fade = Clamp01(2.0f * (lifetime - age_) / lifetime);
  floatingText->color = {baseColor_.r, baseColor_.g, baseColor_.b, baseColor_.a * fade};
}
