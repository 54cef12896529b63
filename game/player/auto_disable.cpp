#include "game/player/auto_disable.h"

namespace {
constexpr const char* kCall = "AutoDisable";
}

// The delay counts from the activation itself. The first schedule is made when the object
// first runs (a pool copy switched on and off again while it is made does not count), minus
// the frame that passed since it was switched on. With rescheduleOnEnable every later
// activation starts a fresh delay, so a pooled copy handed out again lives as long as a new one.
void AutoDisable::OnEnable() {
  enabledAt_ = Time::Now();
  if (!scheduled_ || !rescheduleOnEnable) return;
  CancelCall(kCall);
  CallLater(kCall, delay, [this] { DisableStep(); });
}

void AutoDisable::OnStart() {
  if (scheduled_) return;
  scheduled_ = true;
  const float elapsed = static_cast<float>(Time::Now() - enabledAt_);
  CallLater(kCall, delay - elapsed, [this] { DisableStep(); });
}

void AutoDisable::DisableStep() {
  if (destroy) {
    Destroy(Object());
  } else {
    Object().SetActive(false);
  }
}
