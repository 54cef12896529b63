// ViewTracking: calls OnLeftView on every component of an object whose sprite has been inside
// some camera's view and is now outside every camera's view, once per leaving. Runs after the
// frame's routines (an EngineSystem in AfterFrame).
//
// Only enabled sprites of active objects are tracked; switching one off forgets that it was in
// view, so a pooled object re-activated out of view is not told it left until it has been seen
// again. While no camera is active nothing is judged: no view means nothing can leave it.
#pragma once

class SpriteView;

class ViewTracking {
 public:
  // Idempotent; every SpriteView calls it.
  static void Install();

 private:
  friend class SpriteView;
  friend class ViewTrackingSystem;
  static void Track(SpriteView& s);
  static void Untrack(SpriteView& s);
  static void Run();
  static void Forget();
};
