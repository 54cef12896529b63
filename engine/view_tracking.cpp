/*
 * Once a frame, tests the tracked sprites against the views of the active cameras and notifies an
 * object when its sprite goes from seen to unseen. Each tracked sprite holds its own slot number
 * in trackIndex_, -1 when untracked, so removal needs no search. Handlers may untrack sprites
 * during the walk, so slots stay put until it ends and the list is packed afterwards.
 */
#include "engine/view_tracking.h"

#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/sprite_view.h"
#include "engine/world.h"

class ViewTrackingSystem : public EngineSystem {
 public:
  void AfterFrame() override { ViewTracking::Run(); }
  void Reset() override { ViewTracking::Forget(); }
};

namespace {

struct TrackingState {
  TrackingState() {
    sprites.reserve(1024);
    views.reserve(8);
  }
  ViewTrackingSystem system;
  // Tracked sprites. While the list is walked, untracking leaves a null slot (compacted after).
  std::vector<SpriteView*> sprites;
  std::vector<SpriteView::Rect> views;
  bool walking = false;
  bool holes = false;
};

TrackingState& S() { return World::Current().Get<TrackingState>(); }

// Touching edges count as overlapping, so a sprite flush with the view's border is still in view.
bool Overlaps(const SpriteView::Rect& a, const SpriteView::Rect& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

}  // namespace

void ViewTracking::Install() { Engine::AddSystem(&S().system); }

void ViewTracking::Run() {
  TrackingState& s = S();
  s.views.clear();
  for (const Camera* c : Camera::AllActive()) s.views.push_back(c->ViewRect());
  // Leaves every wasInView_ as it was: a sprite seen before the cameras went off can still be
  // reported once one is active again.
  if (s.views.empty()) return;

  s.walking = true;
  // By index: OnLeftView handlers may switch sprites on or off.
  for (size_t i = 0; i < s.sprites.size(); ++i) {
    SpriteView* sprite = s.sprites[i];
    if (!sprite || sprite->Object().IsDestroyed()) continue;
    // Nobody on the object would hear it leave: no need to know where it is.
    if (!sprite->Object().HearsLeftView()) continue;
    const SpriteView::Rect bounds = sprite->WorldBounds();
    bool inView = false;
    for (const SpriteView::Rect& v : s.views)
      if (Overlaps(bounds, v)) {
        inView = true;
        break;
      }
    if (inView) {
      sprite->wasInView_ = true;
      continue;
    }
    if (!sprite->wasInView_) continue;
    // Cleared before the handlers run, since they may switch this sprite off or on; the loop does
    // not touch the flag after them.
    sprite->wasInView_ = false;
    SceneObject& o = sprite->Object();
    const auto& comps = o.Components();
    for (size_t j = 0; j < comps.size(); ++j) comps[j]->OnLeftView();
  }
  s.walking = false;

  if (!s.holes) return;
  // Packs in place and keeps the order: [A, null, C] becomes [A, C], and C's index drops from 2 to
  // 1.
  size_t out = 0;
  for (SpriteView* sprite : s.sprites) {
    if (!sprite) continue;
    sprite->trackIndex_ = static_cast<int>(out);
    s.sprites[out++] = sprite;
  }
  s.sprites.resize(out);
  s.holes = false;
}

void ViewTracking::Forget() {
  TrackingState& s = S();
  for (SpriteView* sprite : s.sprites)
    if (sprite) {
      // Without the -1, a later Untrack would index into the emptied list, and Track would take
      // the sprite for listed.
      sprite->trackIndex_ = -1;
      sprite->wasInView_ = false;
    }
  s.sprites.clear();
  s.holes = false;
}

void ViewTracking::Track(SpriteView& sprite) {
  if (sprite.trackIndex_ >= 0) return;
  TrackingState& s = S();
  sprite.trackIndex_ = static_cast<int>(s.sprites.size());
  // When a handler causes this during a walk, the new slot is reached in the same walk, which
  // rereads the size.
  s.sprites.push_back(&sprite);
}

void ViewTracking::Untrack(SpriteView& sprite) {
  if (sprite.trackIndex_ < 0) return;
  TrackingState& s = S();
  const size_t i = static_cast<size_t>(sprite.trackIndex_);
  sprite.trackIndex_ = -1;
  if (s.walking) {
    s.sprites[i] = nullptr;
    s.holes = true;
    return;
  }
  // Outside a walk order does not matter: move the last one into the gap.
  SpriteView* last = s.sprites.back();
  s.sprites.pop_back();
  // If the sprite was itself the last one, the pop has already removed it and slot i no longer
  // exists.
  if (last != &sprite) {
    s.sprites[i] = last;
    last->trackIndex_ = static_cast<int>(i);
  }
}
