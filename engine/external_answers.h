// ExternalAnswers: values the simulation reads from outside itself (the wall clock, the time
// zone) and that a replay must see again. Code that reads such a value asks here instead of
// asking the system directly; a recorder keeps every answer, a replay gives the recorded ones
// back in the same order. Game-loop thread only.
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
};

class ExternalAnswers {
 public:
  // live() unless a hook is installed, then what the hook answers.
  static std::string Get(std::string_view channel, const std::function<std::string()>& live);

  // One hook at a time; null removes it.
  static void SetHook(ExternalAnswerHook* hook);
  static ExternalAnswerHook* Hook();
};
