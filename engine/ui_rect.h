// UiRect: layout of a UI element in reference pixels, relative to its parent's rect, the way
// a rect transform works: the anchors pick a point or a span of the parent rect, sizeDelta adds
// to that span, and anchoredPosition moves the pivot away from the anchor reference point.
// The object's transform is not used by the UI.
#pragma once

#include "engine/component.h"
#include "engine/math.h"

class SceneObject;

class UiRect final : public Component {
 public:
  struct Rect {
    Vec2 min, max;

    Vec2 Center() const { return (min + max) * 0.5f; }
    Vec2 Size() const { return max - min; }
    // Edges included: a point on a shared edge goes to whichever element is on top.
    bool Contains(Vec2 p) const {
      return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
  };

  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};  // fractions of the parent rect
  Vec2 pivot{0.5f, 0.5f};                             // fraction of the own rect
  Vec2 anchoredPosition{0, 0};  // pivot offset from the anchor reference point
  Vec2 sizeDelta{100, 100};     // size beyond the anchor span

  // The rect on screen, computed through the parent chain.
  Rect ScreenRect() const;
  // Moves the pivot to a screen point (labels that follow a world point).
  void SetScreenPosition(Vec2 screen);
  // The same in steps, for code that places a rect every frame: the parent's rect on screen
  // (one walk of the parent chain), the rect's size in it, and the move.
  Rect ParentScreenRect() const { return ParentRect(); }
  Vec2 SizeIn(const Rect& parent) const { return InParent(parent).Size(); }
  void SetScreenPosition(Vec2 screen, const Rect& parent);

  // Fills the parent, `inset` pixels in from each edge.
  void Stretch(float inset = 0);
  // A fixed-size rect pinned to one point of the parent: anchors and pivot at `anchor`, so
  // Place({1, 1}, size, {-20, -20}) keeps the top-right corner 20 pixels in from the parent's.
  void Place(Vec2 anchor, Vec2 size, Vec2 offset = {0, 0});

  // The full screen in reference pixels.
  static Rect Screen();
  // The rect of an object: the screen for a canvas object, its own for an object with a
  // UiRect, else its parent's (the screen at the top).
  static Rect RectOf(const SceneObject& o);

 private:
  Rect InParent(const Rect& parent) const;
  Vec2 AnchorReference(const Rect& parent) const;
  Rect ParentRect() const;
};
