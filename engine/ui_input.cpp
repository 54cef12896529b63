#include "engine/ui_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/ref.h"
#include "engine/scene_object.h"
#include "engine/ui_button.h"
#include "engine/ui_fade_group.h"
#include "engine/ui_image.h"
#include "engine/ui_rect.h"
#include "engine/ui_tree.h"
#include "engine/world.h"

namespace {

using Kind = UiInputEvent::Kind;
using UiEvent = UiInputEvent;


// The element on `o` that catches pointers, a button before an image.
Component* CatcherOn(const SceneObject& o) {
  Component* image = nullptr;
  for (const auto& c : o.Components()) {
    if (!c->IsActiveAndEnabled()) continue;
    if (auto* b = dynamic_cast<Button*>(c.get())) return b;
    if (auto* i = dynamic_cast<UiImage*>(c.get()); i && i->raycastTarget && !image) image = i;
  }
  return image;
}

Button* EnabledButtonOn(const SceneObject& o) {
  for (const auto& c : o.Components())
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->IsActiveAndEnabled()) return b;
  return nullptr;
}

// A button a pointer could click: it catches pointers and is interactable.
bool Clickable(const Button& b) {
  const SceneObject& o = b.Object();
  return b.IsActiveAndEnabled() && o.IsActive() && !o.IsDestroyed() && FadeGroup::AllowsInput(o) &&
         b.IsInteractableInHierarchy();
}

// Below this a faded button counts as hidden.
constexpr float kVisibleAlpha = 0.01f;

// A focus candidate: focusable, clickable, visible on the screen, and what a click at its
// centre would reach, so nothing that catches pointers (a modal panel's backdrop) lies over it.
bool Reachable(Button& b) {
  if (!b.focusable || !Clickable(b)) return false;
  const SceneObject& o = b.Object();
  if (FadeGroup::AlphaAt(o) < kVisibleAlpha) return false;
  const UiRect::Rect r = UiRect::RectOf(o);
  if (r.max.x - r.min.x < 1 || r.max.y - r.min.y < 1) return false;
  const Vec2 centre = r.Center();
  return UiRect::Screen().Contains(centre) && UiInput::ButtonAt(centre) == &b;
}

bool CoversScreen(const UiRect::Rect& r) {
  const UiRect::Rect s = UiRect::Screen();
  return r.min.x <= s.min.x + 1 && r.min.y <= s.min.y + 1 && r.max.x >= s.max.x - 1 &&
         r.max.y >= s.max.y - 1;
}

// The id of the topmost modal backdrop: an image (not a button, which a full-screen tap area
// is) that catches pointers over the whole screen; 0 when there is none.
uint32_t TopBackdrop() {
  // Most frames have no backdrop at all: the switched-on images say so without a walk.
  const auto& images = UiImage::Enabled();
  const bool any = std::any_of(images.begin(), images.end(), [](UiImage* image) {
    const SceneObject& o = image->Object();
    return image->raycastTarget && CatcherOn(o) == image && CoversScreen(UiRect::RectOf(o)) &&
           FadeGroup::AllowsInput(o);
  });
  if (!any) return 0;
  const auto& canvases = UiTree::Canvases();
  for (size_t i = canvases.size(); i-- > 0;) {
    uint32_t found = 0;
    UiTree::Walk(*canvases[i], [&](SceneObject& o) {
      if (auto* image = dynamic_cast<UiImage*>(CatcherOn(o));
          image && CoversScreen(UiRect::RectOf(o)) && FadeGroup::AllowsInput(o))
        found = o.Id();
    });
    if (found) return found;
  }
  return 0;
}

class UiSystem : public EngineSystem {
 public:
  UiSystem() {
    queue_.reserve(64);
    running_.reserve(64);
    candidates_.reserve(64);
    saved_.reserve(kMaxSaved);
  }

  void Queue(Kind kind, Vec2 at, std::string_view key = {}) {
    queue_.push_back(UiEvent{kind, at, std::string(key)});
  }

  uint64_t dispatchedCount_ = 0;

  void Input() override {
    running_.clear();
    std::swap(running_, queue_);
    FollowModals();
    if (hook_) hook_->BeforeDispatch(running_);
    dispatchedCount_ += running_.size();
    for (const UiEvent& e : running_) Dispatch(e);
    running_.clear();
  }

  void Reset() override {
    queue_.clear();
    pressed_.Set(nullptr);
    focused_.Set(nullptr);
    saved_.clear();
    backdrop_ = 0;
    navigating_ = enterLayer_ = false;
  }

  Button* Pressed() const { return pressed_.Get(); }

  UiInputHook* hook_ = nullptr;

  // What the next input step will find focused, without changing anything (the renderer
  // asks every frame; replays must not depend on it).
  Button* Focused() {
    CollectCandidates();
    if (Button* f = CurrentFocus()) return f;
    return enterLayer_ ? FirstInReadingOrder() : nullptr;
  }

 private:
  void Dispatch(const UiEvent& e) {
    switch (e.kind) {
      case Kind::PointerDown:
        pressed_.Set(UiInput::ButtonAt(e.at));
        break;
      case Kind::PointerUp: {
        Button* was = pressed_.Get();
        pressed_.Set(nullptr);
        Button* b = UiInput::ButtonAt(e.at);
        if (b && b == was) b->Click();
        break;
      }
      case Kind::Key:
        if (Button* b = ShortcutTarget(e.key)) b->Click();
        break;
      case Kind::MoveFocus:  // the direction travels in `at`
        navigating_ = true;
        MoveFocus(static_cast<int>(e.at.x), static_cast<int>(e.at.y));
        break;
      case Kind::ActivateFocus:
        navigating_ = true;
        if (Button* b = Focused()) b->Click();
        break;
    }
  }

  static Button* ShortcutTarget(std::string_view key) {
    const auto& canvases = UiTree::Canvases();
    for (size_t i = canvases.size(); i-- > 0;) {
      Button* found = nullptr;
      UiTree::Walk(*canvases[i], [&](SceneObject& o) {
        Button* b = EnabledButtonOn(o);
        if (b && b->HasKey(key) && Clickable(*b)) found = b;
      });
      if (found) return found;
    }
    return nullptr;
  }

  // Fills candidates_ with the focus candidates of the topmost canvas that has any, in drawing
  // order.
  void CollectCandidates() {
    candidates_.clear();
    const auto& canvases = UiTree::Canvases();
    for (size_t i = canvases.size(); i-- > 0 && candidates_.empty();)
      UiTree::Walk(*canvases[i], [&](SceneObject& o) {
        if (Button* b = EnabledButtonOn(o); b && Reachable(*b)) candidates_.push_back(b);
      });
  }

  // Modal panels take the focus and give it back. Each frame before its events: when the
  // topmost backdrop changes, a layer seen before (the panel over it closed) gets back the
  // focus it had, none included, so that A taps again in a run; a new one (a panel opened, or
  // one panel followed another) remembers the focus below it and, once the player navigates
  // by focus, takes it on its first button as soon as it has one.
  void FollowModals() {
    // Until the player first moves the focus nothing is focused, and every layer would only
    // save and give back "no focus": following the panels can wait until then (a pointer-only
    // player, or the bot, never pays for it).
    if (!navigating_ && !focused_.Get()) return;
    const uint32_t top = TopBackdrop();
    if (top != backdrop_) {
      const auto back = std::find_if(saved_.begin(), saved_.end(),
                                     [top](const Saved& s) { return s.backdrop == top; });
      if (back != saved_.end()) {
        focused_ = back->focus;
        saved_.erase(back, saved_.end());
        enterLayer_ = false;
      } else {
        if (saved_.size() == kMaxSaved) saved_.erase(saved_.begin());
        saved_.push_back({backdrop_, focused_});
        enterLayer_ = top != 0 && navigating_;
      }
      backdrop_ = top;
    }
    if (!enterLayer_) return;
    // A panel that fades in may have no clickable button for a few frames.
    CollectCandidates();
    if (candidates_.empty()) return;
    if (!CurrentFocus()) focused_.Set(FirstInReadingOrder());
    enterLayer_ = false;
  }

  // The focused button if it is among candidates_.
  Button* CurrentFocus() const {
    Button* f = focused_.Get();
    return f && std::find(candidates_.begin(), candidates_.end(), f) != candidates_.end() ? f
                                                                                          : nullptr;
  }

  void MoveFocus(int dx, int dy) {
    CollectCandidates();
    Button* current = CurrentFocus();
    if (candidates_.empty()) return;
    enterLayer_ = false;
    if (!current) {
      focused_.Set(FirstInReadingOrder());
      return;
    }
    const float len = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if (len == 0) return;
    const Vec2 dir{dx / len, dy / len};
    const Vec2 from = UiRect::RectOf(current->Object()).Center();
    Button* best = nullptr;
    float bestCost = 0;
    for (Button* b : candidates_) {
      if (b == current) continue;
      const Vec2 d = UiRect::RectOf(b->Object()).Center() - from;
      const float along = d.x * dir.x + d.y * dir.y;
      if (along <= 0.5f) continue;  // not in that direction
      const float across = std::abs(d.x * dir.y - d.y * dir.x);
      // Straight ahead beats a closer button far off to the side.
      const float cost = along + 2 * across;
      if (!best || cost < bestCost) {
        best = b;
        bestCost = cost;
      }
    }
    if (best) focused_.Set(best);
  }

  Button* FirstInReadingOrder() const {
    Button* first = nullptr;
    Vec2 firstAt;
    for (Button* b : candidates_) {
      const Vec2 c = UiRect::RectOf(b->Object()).Center();
      if (!first || c.y > firstAt.y || (c.y == firstAt.y && c.x < firstAt.x)) {
        first = b;
        firstAt = c;
      }
    }
    return first;
  }

  // The focus a layer had when a modal panel came over it.
  struct Saved {
    uint32_t backdrop;  // the layer's topmost backdrop, 0 for none
    Ref<Button> focus;
  };
  static constexpr size_t kMaxSaved = 8;

  std::vector<UiEvent> queue_;
  std::vector<UiEvent> running_;
  std::vector<Button*> candidates_;
  Ref<Button> pressed_;
  Ref<Button> focused_;
  std::vector<Saved> saved_;
  uint32_t backdrop_ = 0;    // the topmost backdrop at the last input step
  bool navigating_ = false;  // the player has moved or used the focus
  bool enterLayer_ = false;  // the focus is to land on the new layer's first button
};

UiSystem& System() { return World::Current().Get<UiSystem>(); }

UiSystem& Installed() {
  UiInput::Install();
  return System();
}

}  // namespace

void UiInput::Install() { Engine::AddSystem(&System()); }

void UiInput::PointerDown(Vec2 screen) { Installed().Queue(Kind::PointerDown, screen); }
void UiInput::PointerUp(Vec2 screen) { Installed().Queue(Kind::PointerUp, screen); }
void UiInput::KeyPressed(std::string_view key) { Installed().Queue(Kind::Key, {}, key); }
void UiInput::MoveFocus(int dx, int dy) {
  Installed().Queue(Kind::MoveFocus, {static_cast<float>(dx), static_cast<float>(dy)});
}
void UiInput::ActivateFocus() { Installed().Queue(Kind::ActivateFocus, {}); }

Component* UiInput::HitTest(Vec2 screen) {
  const auto& canvases = UiTree::Canvases();
  for (size_t i = canvases.size(); i-- > 0;) {
    Component* hit = nullptr;
    UiTree::Walk(*canvases[i], [&](SceneObject& o) {
      if (!FadeGroup::AllowsInput(o)) return;
      if (Component* c = CatcherOn(o); c && UiRect::RectOf(o).Contains(screen)) hit = c;
    });
    if (hit) return hit;
  }
  return nullptr;
}

Button* UiInput::ButtonAt(Vec2 screen) {
  Component* hit = HitTest(screen);
  if (!hit) return nullptr;
  // The nearest button on the hit object or above it, within its canvas.
  for (const SceneObject* o = &hit->Object(); o; o = o->Parent()) {
    if (Button* b = EnabledButtonOn(*o)) return b;
    if (o->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

Button* UiInput::TapArea() {
  const auto& canvases = UiTree::Canvases();
  for (size_t i = canvases.size(); i-- > 0;) {
    Button* found = nullptr;
    UiTree::Walk(*canvases[i], [&](SceneObject& o) {
      if (Button* b = EnabledButtonOn(o); b && b->tapArea) found = b;
    });
    if (found) return found;
  }
  return nullptr;
}

Button* UiInput::Pressed() { return System().Pressed(); }
Button* UiInput::Focused() { return System().Focused(); }

void UiInput::SetHook(UiInputHook* hook) { Installed().hook_ = hook; }
UiInputHook* UiInput::Hook() { return System().hook_; }
uint64_t UiInput::DispatchedCount() { return System().dispatchedCount_; }

bool UiInput::SameKey(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
