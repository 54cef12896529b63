// Button: runs its click handlers when a player clicks it (pointer down and up over it), when
// one of its keys is pressed, or when gamepad focus activates it. Handlers run in the frame's
// input step.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"

class UiImage;

class Button : public Component {
 public:
  enum class VisualState { Normal, Pressed, Disabled };

  bool interactable = true;
  // Key name shown on the button and pressing it, e.g. "P", "Esc", "Space"; "" for none.
  std::string shortcut;
  // Further keys that press it, shown nowhere (Enter beside Space on Play, P beside Esc on
  // Pause).
  std::vector<std::string> otherKeys;
  // Reached by gamepad focus navigation; off for targets such as a full-screen tap area.
  bool focusable = true;
  // The play field's tap area: the button a tap that names no other target reaches (a
  // platform's tap key, a gamepad's tap), where nothing covers it.
  bool tapArea = false;
  // Tinted by state: the renderer multiplies its colour by StateTint().
  UiImage* targetImage = nullptr;
  Color normalTint{1, 1, 1, 1};
  Color pressedTint{0.78f, 0.78f, 0.78f, 1};
  Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

  // A handler may add or remove handlers (its own included) while the button is clicked;
  // the change applies from the next click.
  void AddListener(const void* owner, std::function<void()> fn);
  // Removes every handler of `owner`.
  void RemoveListener(const void* owner);
  size_t ListenerCount() const { return onClick_.Count(); }

  // Runs the handlers now if the button is active, enabled and interactable in hierarchy.
  void Click();

  // Whether `key` presses it: its shortcut or one of its other keys, case aside.
  bool HasKey(std::string_view key) const;

  VisualState State() const;
  Color StateTint() const;
  // Interactable, and no enclosing enabled FadeGroup (on its object or above) has interactable
  // false.
  bool IsInteractableInHierarchy() const;

 private:
  Event<> onClick_;
};
