// UiTree: the drawing order of the UI, shared by the renderer and input routing.
//
// The renderer draws Canvases() in order (bottom first) and, for each, every object Walk()
// visits, in order, reading UiRect::RectOf, Label, UiImage, Button::StateTint and
// FadeGroup::AlphaAt. Input hits the same order from the other end: the last element visited
// in the last canvas is on top.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/scene_object.h"
#include "engine/ui_canvas.h"

class UiTree {
 public:
  // The canvases that draw (enabled, on active objects), bottom first: ascending sortOrder,
  // then creation order. Valid until a canvas is enabled or disabled; don't switch canvases
  // from inside a walk over it.
  static const std::vector<Canvas*>& Canvases();

  // Calls fn(SceneObject&) for the canvas's object and each active descendant in drawing
  // order: a parent before its children, earlier siblings before later ones (later ones are on
  // top). Inactive or destroyed subtrees are skipped, and so are the subtrees of nested
  // enabled canvases, which draw as canvases of their own. `fn` must not change the hierarchy.
  template <class Fn>
  static void Walk(const Canvas& canvas, Fn&& fn) {
    WalkFrom(canvas.Object(), &canvas.Object(), fn);
  }

 private:
  friend class Canvas;

  static void Add(Canvas* canvas);
  static void Remove(Canvas* canvas);
  static bool IsOtherCanvasRoot(const SceneObject& o, const SceneObject* root);

  template <class Fn>
  static void WalkFrom(SceneObject& o, const SceneObject* root, Fn& fn) {
    if (!o.IsActive() || o.IsDestroyed() || IsOtherCanvasRoot(o, root)) return;
    fn(o);
    const auto& children = o.Children();
    for (size_t i = 0; i < children.size(); ++i) WalkFrom(*children[i], root, fn);
  }
};
