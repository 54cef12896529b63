// AdTracking: a marker component with no behaviour of its own.
#pragma once

#include "engine/core.h"

class AdTracking : public Component {
 public:
  ~AdTracking() override;
};
