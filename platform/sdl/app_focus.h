// AppFocus: the app going to the background (its window lost the focus, was minimised or
// hidden) and coming back. The platform reports the changes; the app installs the hooks (the
// desktop app pauses a run, mutes the music and saves the preferences). A change reaches the
// game as an external event ("focus-lost", "focus-gained"), between frames, so a recording
// keeps it and a replay brings it back at the same frame (and drops the live ones).
#pragma once

#include <functional>

class AppFocus {
 public:
  static constexpr const char* kLostEvent = "focus-lost";
  static constexpr const char* kGainedEvent = "focus-gained";

  // Called once each time the app goes to the background, and once when it comes back.
  static inline std::function<void()> onFocusLost;
  static inline std::function<void()> onFocusGained;

  // Registers the reactions to the two events (idempotent); Lost and Gained do it themselves,
  // a replay that may deliver them calls it first.
  static void Install();
  // Reports from the platform; repeats of the same state are ignored.
  static void Lost();
  static void Gained();
  static bool InBackground() { return inBackground_; }
  // Back to the foreground without calling the hooks, hooks and reactions cleared (tests).
  static void Reset();

 private:
  static inline bool inBackground_ = false;
};
