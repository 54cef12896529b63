#include "game/autoplay/ui_presser.h"

#include "engine/core.h"
#include "engine/ui.h"

UiPresser::UiPresser() {
  buttons_.reserve(128);
  names_.reserve(128);
}

bool UiPresser::Clickable(const Button& b) {
  const SceneObject& o = b.Object();
  return b.IsActiveAndEnabled() && o.IsActive() && !o.IsDestroyed() && FadeGroup::AllowsInput(o) &&
         b.IsInteractableInHierarchy();
}

Vec2 UiPresser::CenterOf(const Button& b) { return UiRect::RectOf(b.Object()).Center(); }

bool UiPresser::Pressable(const Button& b) {
  return Clickable(b) && UiInput::ButtonAt(CenterOf(b)) == &b;
}

void UiPresser::EnsureFresh() {
  const Scene& active = Engine::ActiveScene();
  const size_t kept = Engine::KeptScene().ObjectCount();
  // Objects of the active scene that appear later (a shop page, a slot) change its count; the
  // rescan is cheap next to how rarely that happens once a scene is up.
  if (anchor_ && scene_ == &active && kept == keptCount_ && active.ObjectCount() == activeCount_)
    return;
  Scan();
}

void UiPresser::Scan() {
  const Scene& active = Engine::ActiveScene();
  scene_ = &active;
  keptCount_ = Engine::KeptScene().ObjectCount();
  activeCount_ = active.ObjectCount();
  anchor_.Set(nullptr);
  ++generation_;
  // Filled in place: a rescan during play reuses the strings' and vectors' storage.
  size_t n = 0;
  const Scene* scenes[] = {&active, &Engine::KeptScene()};
  for (const Scene* s : scenes)
    for (const auto& o : s->Objects()) {
      if (o->IsDestroyed()) continue;
      if (!anchor_ && s == &active) anchor_.Set(o.get());
      Button* b = o->GetComponent<Button>();
      if (!b) continue;
      if (n < buttons_.size()) {
        buttons_[n].Set(b);
        names_[n].assign(o->Name());
      } else {
        buttons_.emplace_back(b);
        names_.push_back(o->Name());
      }
      ++n;
    }
  // The tail keeps its storage for the next scan; a null entry is skipped by every reader.
  for (size_t i = n; i < buttons_.size(); ++i) buttons_[i].Set(nullptr);
}

Button* UiPresser::Find(std::string_view name) {
  EnsureFresh();
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] != name) continue;
    Button* b = buttons_[i].Get();
    if (b && b->IsActiveAndEnabled() && b->Object().IsActive()) return b;
  }
  return nullptr;
}

Button* UiPresser::FindAny(std::string_view name) {
  EnsureFresh();
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name)
      if (Button* b = buttons_[i].Get()) return b;
  return nullptr;
}

bool UiPresser::CanPress(std::string_view name) {
  const Button* b = Find(name);
  return b && Pressable(*b);
}

bool UiPresser::Press(std::string_view name) {
  Button* b = Find(name);
  return b && Press(*b);
}

bool UiPresser::Press(Button& b) {
  if (!Pressable(b)) return false;
  Tap(CenterOf(b));
  return true;
}

void UiPresser::Tap(Vec2 screen) {
  UiInput::Tap(screen);
  queued_ += 2;
  ++taps_;
}

const std::vector<Ref<Button>>& UiPresser::All() {
  EnsureFresh();
  return buttons_;
}

const std::vector<std::string>& UiPresser::Names() {
  EnsureFresh();
  return names_;
}
