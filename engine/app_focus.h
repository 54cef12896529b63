// AppFocus: the app going to the background (its window lost the focus, was minimised or
// hidden, the page was covered) and coming back. The platform reports the changes; the game
// reacts through OnLost and OnGained (a run pauses), and the app adds its own device-side
// hooks (the music mutes, the preferences are written), which run after the game's listeners.
// A change reaches the game as an external event ("focus-lost", "focus-gained"), between
// frames, so a recording keeps it and a replay brings it back at the same frame (and drops
// the live ones).
#pragma once

#include <functional>

#include "engine/event.h"
#include "engine/world.h"

class AppFocus {
 public:
  static constexpr const char* kLostEvent = "focus-lost";
  static constexpr const char* kGainedEvent = "focus-gained";

  // Raised once each time the app goes to the background, and once when it comes back. One
  // of each per world, like the reactions and the state below.
  static inline PerWorld<Event<>> OnLost;
  static inline PerWorld<Event<>> OnGained;
  // The app's own reactions, after the listeners of the events.
  static inline PerWorld<std::function<void()>> onFocusLost;
  static inline PerWorld<std::function<void()>> onFocusGained;

  // Registers the reactions to the two external events (idempotent); Lost and Gained do it
  // themselves, a replay that may deliver them calls it first.
  static void Install();
  // Reports from the platform; repeats of the same state are ignored.
  static void Lost();
  static void Gained();
  static bool InBackground() { return inBackground_.Get(); }
  // Back to the foreground without calling anything, the app's hooks and the reactions
  // cleared (tests). Listeners stay: they are components that remove themselves.
  static void Reset();

 private:
  static inline PerWorld<bool> inBackground_{false};
};
