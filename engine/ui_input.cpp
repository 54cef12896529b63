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

namespace {

using Kind = UiInputEvent::Kind;
using UiEvent = UiInputEvent;

bool SameKey(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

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

class UiSystem : public EngineSystem {
 public:
  UiSystem() {
    queue_.reserve(64);
    running_.reserve(64);
    candidates_.reserve(64);
  }

  void Queue(Kind kind, Vec2 at, std::string_view key = {}) {
    queue_.push_back(UiEvent{kind, at, std::string(key)});
  }

  uint64_t dispatchedCount_ = 0;

  void Input() override {
    running_.clear();
    std::swap(running_, queue_);
    if (hook_) hook_->BeforeDispatch(running_);
    dispatchedCount_ += running_.size();
    for (const UiEvent& e : running_) Dispatch(e);
    running_.clear();
  }

  void Reset() override {
    queue_.clear();
    pressed_.Set(nullptr);
    focused_.Set(nullptr);
  }

  Button* Pressed() const { return pressed_.Get(); }

  UiInputHook* hook_ = nullptr;

  Button* Focused() {
    CollectCandidates();
    return CurrentFocus();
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
        MoveFocus(static_cast<int>(e.at.x), static_cast<int>(e.at.y));
        break;
      case Kind::ActivateFocus:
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
        if (b && SameKey(b->shortcut, key) && Clickable(*b)) found = b;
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
        Button* b = EnabledButtonOn(o);
        if (b && b->focusable && Clickable(*b)) candidates_.push_back(b);
      });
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

  std::vector<UiEvent> queue_;
  std::vector<UiEvent> running_;
  std::vector<Button*> candidates_;
  Ref<Button> pressed_;
  Ref<Button> focused_;
};

UiSystem& System() {
  static UiSystem system;
  return system;
}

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

Button* UiInput::Pressed() { return System().Pressed(); }
Button* UiInput::Focused() { return System().Focused(); }

void UiInput::SetHook(UiInputHook* hook) { Installed().hook_ = hook; }
UiInputHook* UiInput::Hook() { return System().hook_; }
uint64_t UiInput::DispatchedCount() { return System().dispatchedCount_; }
