// SpriteView: a picture drawn at its object's transform. The platform's renderer draws every
// enabled sprite of an active object, lowest `order` first; view tracking uses its bounds.
#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/picture.h"

class SpriteView : public Component {
 public:
  SpriteView();
  ~SpriteView() override;

  const Picture* picture = nullptr;
  Color color;    // tint and opacity
  int order = 0;  // sort order; higher draws on top
  bool flipX = false, flipY = false;

  struct Rect {
    Vec2 min, max;
  };
  // World-space axis-aligned bounds from the picture's size and pivot, the flips, the object's
  // position, lossy scale and rotation. Without a picture: the object's position.
  Rect WorldBounds() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ViewTracking;  // keeps the tracking fields below
  int trackIndex_ = -1;       // slot in the view tracker's list, -1 while not tracked
  bool wasInView_ = false;
};
