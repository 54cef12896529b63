// AutoDisable: switches its object off (or destroys it) a while after it first became active.
#pragma once

#include "engine/core.h"

class AutoDisable : public Component {
 public:
  float delay = 3;
  bool destroy = false;
  // Reschedule on every activation, so a pooled copy handed out again lives its full delay.
  bool rescheduleOnEnable = true;

  void OnEnable() override;
  void OnStart() override;

 private:
  void DisableStep();
  bool scheduled_ = false;
  double enabledAt_ = 0;  // scaled time of the last activation
};
