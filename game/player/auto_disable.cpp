#include "game/player/auto_disable.h"

namespace {
constexpr const char* kCall = "AutoDisable";
}

// The delay counts from the activation itself (the first one always; with rescheduleOnEnable
// every later one too, so a pooled copy handed out again lives as long as a new one).
void AutoDisable::OnEnable() {
  if (scheduled_ && !rescheduleOnEnable) return;
  scheduled_ = true;
  CancelCall(kCall);
  CallLater(kCall, delay, [this] { DisableStep(); });
}

void AutoDisable::OnStart() {}  // scheduled at the activation, one frame earlier than a start

void AutoDisable::DisableStep() {
  if (destroy) {
    Destroy(Object());
  } else {
    Object().SetActive(false);
  }
}
