// ExternalAnswers: values the simulation reads from outside itself (the wall clock, the time
// zone) and events that reach it from outside between frames (the window lost the focus), which
// a replay must see again. Code that reads such a value asks here instead of asking the system
// directly, and a platform reports such an event here instead of acting on it itself; a
// recorder keeps every answer and event, a replay gives the recorded answers back in the same
// order and delivers the recorded events at the same frames. Game-loop thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Installed by a recorder or a replay.
class ExternalAnswerHook {
 public:
  virtual ~ExternalAnswerHook() = default;
  // Returns the answer for `channel`: live() when recording (and keeps it), the recorded answer
  // when replaying.
  virtual std::string Answer(std::string_view channel,
                             const std::function<std::string()>& live) = 0;
  // Whether a reported event acts now: a recorder keeps it and lets it; a replay drops it (the
  // recorded events come at their own frames).
  virtual bool Event(std::string_view /*name*/) { return true; }
};

class ExternalAnswers {
 public:
  // live() unless a hook is installed, then what the hook answers.
  static std::string Get(std::string_view channel, const std::function<std::string()>& live);

  // One hook at a time; null removes it.
  static void SetHook(ExternalAnswerHook* hook);
  static ExternalAnswerHook* Hook();

  // The app's reaction to the event `name` (one per name; an empty function removes it).
  static void On(std::string_view name, std::function<void()> reaction);
  // From the platform, between frames: runs the reaction unless the hook holds the event back.
  static void Report(std::string_view name);
  // Runs the reaction now, asking no hook (a replay delivering a recorded event). False when
  // nothing reacts to `name`.
  static bool Deliver(std::string_view name);
};
