// SpriteView: a picture drawn at its object's transform. The platform's renderer draws every
// enabled sprite of an active object, lowest `order` first; view tracking uses its bounds.
#pragma once

#include <string>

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
  // Art drawn in place of the picture's, at its size and pivot (a character's pose, chosen by
  // the game): "" draws the picture; so does a pose whose art does not exist.
  std::string pose;
  // Art drawn behind the sprite as a streak (a speed boost), "" for none: 1.6 times as wide as
  // high at 0.8 of the picture's height, its bright end at the sprite, trailing away from
  // `streakDirection` (+1: the sprite moves right), at opacity `streakAlpha`.
  std::string streak;
  int streakDirection = 1;
  float streakAlpha = 1;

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
