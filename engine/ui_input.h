// UiInput: the queue through which pointers, keys and gamepad navigation reach the UI. The
// platform (or a test) queues events from the main thread; the UI system dispatches them in the
// frame's input step, so click handlers never run inside these calls. An event queued by a
// handler waits for the next frame; so does one queued by a system that runs its input step
// after the UI's (the platform queues before Engine::Frame). Main thread only.
//
// Routing: the element hit at a point is the topmost active element that catches pointers (an
// enabled Button, or an enabled UiImage with raycastTarget) whose rect contains it, outside
// every click-through FadeGroup. Topmost = the highest canvas first, then the latest in its
// drawing order (see UiTree). The hit goes to the nearest Button on the hit object or above it,
// so an image or icon inside a button is part of that button; an element that is in no button
// takes the pointer and does nothing with it. A click is a pointer down and up reaching the same
// button; a button that is not interactable in hierarchy swallows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

class Button;
class Component;

// One queued UI event, as the input step dispatches it (replays record and feed these).
struct UiInputEvent {
  enum class Kind : uint8_t { PointerDown, PointerUp, Key, MoveFocus, ActivateFocus };
  Kind kind = Kind::PointerDown;
  Vec2 at;          // screen point; for MoveFocus the direction (dx, dy)
  std::string key;  // Key only

  bool operator==(const UiInputEvent&) const = default;
};

// Sees the batch of events of every frame's input step just before it is dispatched (also
// when it is empty), and may change it: a recorder copies it, a replay replaces it.
class UiInputHook {
 public:
  virtual ~UiInputHook() = default;
  virtual void BeforeDispatch(std::vector<UiInputEvent>& events) = 0;
};

class UiInput {
 public:
  // Registers the UI system with the engine loop; idempotent. Canvases and the queueing
  // calls do it themselves.
  static void Install();

  static void PointerDown(Vec2 screen);
  static void PointerUp(Vec2 screen);
  static void Tap(Vec2 screen) {
    PointerDown(screen);
    PointerUp(screen);
  }
  // Clicks the topmost button that a pointer could click (active, catching, interactable in
  // hierarchy) that `key` presses (Button::HasKey: its shortcut or another of its keys).
  static void KeyPressed(std::string_view key);
  // A button's shortcut names this key: the same letters, case aside (never an empty one).
  static bool SameKey(std::string_view shortcut, std::string_view key);

  // What a pointer at `screen` would hit: a Button or a UiImage, or null.
  static Component* HitTest(Vec2 screen);
  // The button a pointer at `screen` would reach (interactable or not), or null.
  static Button* ButtonAt(Vec2 screen);
  // The topmost active, enabled button marked as the tap area, or null.
  static Button* TapArea();
  // The button held down by the pointer (between a dispatched down and up), or null.
  static Button* Pressed();

  // Gamepad focus. The candidates are the focusable, interactable and visible buttons on the
  // screen that a click at their centre would reach (nothing that catches pointers lies over
  // them there, such as a modal panel's backdrop), in the topmost canvas that has any.
  // MoveFocus(dx, dy) moves to the nearest candidate in that direction (y up); with no valid
  // focus it picks the first in reading order (top row first, then left to right).
  // ActivateFocus clicks the focused button. Both are queued like clicks.
  //
  // Modal panels: a full-screen image that catches pointers is a backdrop. When the topmost
  // backdrop changes, the input step first gives a layer seen before (the panel over it
  // closed) back the focus it had, none included; a new layer remembers the focus below it
  // and, once the player has used MoveFocus or ActivateFocus, gets the focus on its first
  // button in reading order as soon as it has one.
  static void MoveFocus(int dx, int dy);
  static void ActivateFocus();
  // The focused button while it is still a candidate (or the one a new layer is about to
  // give it to), else null. Changes nothing.
  static Button* Focused();

  // Installs the hook (null removes it); one at a time. Installs the UI system too, so the
  // hook runs every frame.
  static void SetHook(UiInputHook* hook);
  static UiInputHook* Hook();

  // Events dispatched by the input step since the process started (as the hook left them), so
  // a replay counts what the recording did. A bot that counts its own events tells a player's
  // input from its own by the difference (attract mode).
  static uint64_t DispatchedCount();
};
