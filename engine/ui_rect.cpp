/*
 * Resolves layouts from the top down: a request climbs to a canvas or the top of the hierarchy,
 * takes the screen there, and applies each UiRect it passed on the way back. No result is kept, so
 * a changed field shows in the next call.
 */
#include "engine/ui_rect.h"

#include "engine/scene_object.h"
#include "engine/ui_canvas.h"

namespace {

Vec2 Scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

}  // namespace

UiRect::Rect UiRect::Screen() { return {{0, 0}, Canvas::ReferenceSize()}; }

UiRect::Rect UiRect::RectOf(const SceneObject& o) {
  // Tested before the UiRect, so a canvas object's own anchors and size have no effect.
  if (o.GetComponent<Canvas>()) return Screen();
  const Rect parent = o.Parent() ? RectOf(*o.Parent()) : Screen();
  if (const UiRect* r = o.GetComponent<UiRect>()) return r->InParent(parent);
  return parent;
}

UiRect::Rect UiRect::ParentRect() const {
  const SceneObject* p = Object().Parent();
  return p ? RectOf(*p) : Screen();
}

Vec2 UiRect::AnchorReference(const Rect& parent) const {
  const Vec2 size = parent.Size();
  const Vec2 lo = parent.min + Scale(size, anchorMin);
  const Vec2 hi = parent.min + Scale(size, anchorMax);
  return lo + Scale(hi - lo, pivot);
}

// On one axis, with a parent of 0..200, anchors and pivot at 1, size 50 and offset -20, the pivot
// lands at 180 and the rect spans 130..180.
UiRect::Rect UiRect::InParent(const Rect& parent) const {
  const Vec2 span = Scale(parent.Size(), anchorMax - anchorMin);
  const Vec2 size = span + sizeDelta;
  const Vec2 pivotAt = AnchorReference(parent) + anchoredPosition;
  const Vec2 min = pivotAt - Scale(size, pivot);
  return {min, min + size};
}

UiRect::Rect UiRect::ScreenRect() const {
  if (GetComponent<Canvas>()) return Screen();
  return InParent(ParentRect());
}

void UiRect::SetScreenPosition(Vec2 screen) { SetScreenPosition(screen, ParentRect()); }

void UiRect::SetScreenPosition(Vec2 screen, const Rect& parent) {
  anchoredPosition = screen - AnchorReference(parent);
}

// The size loses the inset twice because the centred pivot shares the loss between both edges.
void UiRect::Stretch(float inset) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  anchoredPosition = {0, 0};
  sizeDelta = {-2 * inset, -2 * inset};
}

void UiRect::Place(Vec2 anchor, Vec2 size, Vec2 offset) {
  anchorMin = anchorMax = pivot = anchor;
  sizeDelta = size;
  anchoredPosition = offset;
}
