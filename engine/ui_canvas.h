// Canvas: the root of a screen-space UI tree. Canvases draw in ascending sortOrder and receive
// pointers from the highest down. Screen space is the reference resolution (ReferenceSize),
// origin bottom-left, y up; the platform scales it to the window.
#pragma once

#include "engine/component.h"
#include "engine/math.h"

class Canvas final : public Component {
 public:
  static constexpr Vec2 ReferenceSize() { return {1920, 1080}; }

  // Higher draws and receives input on top; equal orders stack by creation (later on top).
  int sortOrder = 0;

  void OnEnable() override;
  void OnDisable() override;
};
