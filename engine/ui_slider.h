// Slider: a value in a range shown as a bar; the fill image's fillAmount follows the normalised
// value (set when enabled and every frame step).
#pragma once

#include "engine/component.h"

class UiImage;

class Slider : public Component {
 public:
  float value = 0, minValue = 0, maxValue = 1;
  UiImage* fillImage = nullptr;

  // Where value lies in [minValue, maxValue], clamped to 0..1; 0 for an empty range.
  float Normalized() const;
  // Sets the value and updates the fill at once.
  void SetValue(float v);

  void OnEnable() override { SyncFill(); }
  void OnFrame() override { SyncFill(); }

 private:
  void SyncFill();
};
