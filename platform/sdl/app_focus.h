// AppFocus: the app going to the background (its window lost the focus, was minimised or
// hidden) and coming back. The platform reports the changes; the app installs the hooks (the
// desktop app pauses a run, mutes the music and saves the preferences).
#pragma once

#include <functional>

class AppFocus {
 public:
  // Called once each time the app goes to the background, and once when it comes back.
  static inline std::function<void()> onFocusLost;
  static inline std::function<void()> onFocusGained;

  // Reports from the platform; repeats of the same state are ignored.
  static void Lost();
  static void Gained();
  static bool InBackground() { return inBackground_; }
  // Back to the foreground without calling the hooks, hooks cleared (tests).
  static void Reset();

 private:
  static inline bool inBackground_ = false;
};
