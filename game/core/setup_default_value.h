// SetupDefaultValue: the boot scene's component. Sets the frame rate, grants the starting gems
// when asked to, then loads the game scene in the background behind a progress bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core.h"

class Label;
class Slider;
class SceneLoad;

enum class FPSType : int32_t { FPS_30 = 0, FPS_60 = 1 };

class SetupDefaultValue : public Component {
 public:
  FPSType setFPS = FPSType::FPS_30;
  int32_t defaultGems = 10;
  float showTime = 0.8f;
  std::string loadSceneName = "demo";
  SceneObject* loadSceneObj = nullptr;
  Label* progressTxt = nullptr;
  Slider* slider = nullptr;

  void OnStart() override;

  // Bar value and label text for a load progress (0..1, where 0.9 already means done).
  static float BarValue(float progress);
  static std::string PercentText(float progress);

 private:
  Routine LoadingCo();
  std::shared_ptr<const SceneLoad> load_;
};
