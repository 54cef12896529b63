/*
 * Turns a value into a fill fraction: 5 in 0..20 fills 0.25.
 */
#include "engine/ui_slider.h"

#include "engine/math.h"
#include "engine/ui_image.h"

float Slider::Normalized() const {
  const float range = maxValue - minValue;
  // The negated test also catches a NaN range, before the division.
  if (!(range > 0)) return 0;
  return Clamp01((value - minValue) / range);
}

void Slider::SetValue(float v) {
  value = v;
  SyncFill();
}

void Slider::SyncFill() {
  if (fillImage) fillImage->fillAmount = Normalized();
}
