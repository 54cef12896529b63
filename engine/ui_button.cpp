/*
 * Holds a button's click handlers and decides when they may run, with one test of interactability
 * shared by clicks and the tint.
 */
#include "engine/ui_button.h"

#include "engine/scene_object.h"
#include "engine/ui_fade_group.h"
#include "engine/ui_input.h"

void Button::AddListener(const void* owner, std::function<void()> fn) {
  if (fn) onClick_.Add(owner, std::move(fn));
}

void Button::RemoveListener(const void* owner) { onClick_.RemoveAll(owner); }

void Button::Click() {
  if (!IsActiveAndEnabled() || Object().IsDestroyed() || !IsInteractableInHierarchy()) return;
  onClick_.Raise();
}

bool Button::IsInteractableInHierarchy() const {
  return interactable && FadeGroup::AllowsInteraction(Object());
}

Button::VisualState Button::State() const {
  // Tested before the press, so a held button that stops being interactable shows as disabled.
  if (!IsInteractableInHierarchy()) return VisualState::Disabled;
  if (UiInput::Pressed() == this) return VisualState::Pressed;
  return VisualState::Normal;
}

Color Button::StateTint() const {
  switch (State()) {
    case VisualState::Pressed:
      return pressedTint;
    case VisualState::Disabled:
      return disabledTint;
    case VisualState::Normal:
      break;
  }
  return normalTint;
}

bool Button::HasKey(std::string_view key) const {
  // SameKey is false for an empty first argument, so a button whose shortcut is "" matches no key
  // here.
  if (UiInput::SameKey(shortcut, key)) return true;
  for (const std::string& k : otherKeys)
    if (UiInput::SameKey(k, key)) return true;
  return false;
}
