// UiPresser: presses the game's buttons the way a player does, by tapping their centre through
// UiInput, never by calling what they do. Finds buttons by object name in the active and the
// kept scene and keeps what it found until either scene changes, so a bot may ask every frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"

class Button;
class SceneObject;

class UiPresser {
 public:
  UiPresser();

  // Active, enabled, interactable in hierarchy and not under a click-through group: a tap
  // could click it if nothing covers it.
  static bool Clickable(const Button& b);
  // Clickable, and a tap at its centre reaches it.
  static bool Pressable(const Button& b);
  static Vec2 CenterOf(const Button& b);

  // The first active and enabled button on an object of this name, or null.
  Button* Find(std::string_view name);
  // The first button on an object of this name, active or not (for holding on to).
  Button* FindAny(std::string_view name);
  // Whether the named button could be pressed now.
  bool CanPress(std::string_view name);
  // Taps the named button's centre (the tap is dispatched in the next frame's input step);
  // false, and nothing queued, when it cannot be pressed now.
  bool Press(std::string_view name);
  bool Press(Button& b);
  // Taps a screen point (reference pixels, origin bottom-left).
  void Tap(Vec2 screen);

  // Every button seen in the last scan; an entry may read null (gone, or an unused slot).
  const std::vector<Ref<Button>>& All();
  // Names of the buttons of All(), index for index.
  const std::vector<std::string>& Names();

  // Events this presser queued through UiInput so far (a tap is two).
  uint64_t EventsQueued() const { return queued_; }
  // Taps made so far.
  int Taps() const { return taps_; }

  // Scans again if either scene changed since the last scan.
  void Update() { EnsureFresh(); }
  // Counts the scans: a caller holding buttons found earlier looks them up again when it
  // changes.
  uint64_t Generation() const { return generation_; }

  // Forgets what it found; the next call scans again.
  void Invalidate() { anchor_.Set(nullptr); }

 private:
  void EnsureFresh();
  void Scan();

  std::vector<Ref<Button>> buttons_;
  std::vector<std::string> names_;
  // The scan is current while this object of the active scene lives and the kept scene holds
  // as many objects as it did (overlays come and go there).
  Ref<SceneObject> anchor_;
  const void* scene_ = nullptr;
  size_t keptCount_ = 0;
  size_t activeCount_ = 0;
  uint64_t generation_ = 0;
  uint64_t queued_ = 0;
  int taps_ = 0;
};
