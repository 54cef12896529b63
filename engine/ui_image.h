// UiImage: a picture (or a plain rounded panel) filling its object's rect, optionally only in
// part, for bars and cooldown dials.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"

struct Picture;

class UiImage : public Component {
 public:
  enum class Fill { None, Horizontal, Radial };

  const Picture* picture = nullptr;  // null: a plain rounded panel filled with `color`
  Color color;                       // tint
  Fill fill = Fill::None;
  float fillAmount = 1;  // 0..1: the share drawn, from the left or clockwise from the top
  // Catches pointers, so that nothing below it receives them.
  bool raycastTarget = true;

  ~UiImage() override;
  void OnEnable() override;
  void OnDisable() override;
  // The images switched on now, in no set order: input routing looks here first for a modal
  // backdrop instead of walking every element each frame.
  static const std::vector<UiImage*>& Enabled();
};
