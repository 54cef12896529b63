// AllocCounter: counts every heap allocation of the process (the executable replaces the
// global operator new), so the benchmark can show that play allocates nothing per frame and
// the soak run that allocations do not pile up.
#pragma once

#include <cstdint>

class AllocCounter {
 public:
  // Allocations made by operator new (every form) since the process started.
  static uint64_t Count();
};
