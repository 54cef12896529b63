#include "engine/sprite_view.h"

#include <algorithm>
#include <cmath>

#include "engine/scene_object.h"
#include "engine/view_tracking.h"

SpriteView::SpriteView() { ViewTracking::Install(); }

SpriteView::~SpriteView() { ViewTracking::Untrack(*this); }

void SpriteView::OnEnable() {
  wasInView_ = false;
  ViewTracking::Track(*this);
}

void SpriteView::OnDisable() {
  // A pooled object that comes back must be seen again before it can leave the view.
  wasInView_ = false;
  ViewTracking::Untrack(*this);
}

SpriteView::Rect SpriteView::WorldBounds() const {
  const SceneObject& o = Object();
  const Vec2 origin = o.Position().XY();
  if (!picture) return {origin, origin};
  // The picture's corners in the object's local space (mirrored about the pivot by the flips),
  // taken through the full transform chain.
  const float sx = flipX ? -1.0f : 1.0f;
  const float sy = flipY ? -1.0f : 1.0f;
  const float x0 = -picture->pivot.x * picture->size.x, x1 = x0 + picture->size.x;
  const float y0 = -picture->pivot.y * picture->size.y, y1 = y0 + picture->size.y;
  Rect r{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  // A top-level object (the usual case) maps its corners here, with the very operations
  // LocalToWorld would do, so the bounds are the same to the bit.
  const bool top = o.Parent() == nullptr;
  for (float x : {x0, x1}) {
    for (float y : {y0, y1}) {
      const Vec3 local{x * sx, y * sy, 0};
      const Vec3 p = top ? o.localPosition + o.localRotation.Rotate(local * o.localScale)
                         : o.LocalToWorld(local);
      r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
      r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
    }
  }
  return r;
}
