// BalanceChart: the balance report laid out as UI elements on a canvas (bars of the runs that
// reached each wave, the spread of survival time and of banked gems), so that the game's own
// renderer can draw it into a picture.
#pragma once

#include <string>

class BalanceReport;
class Scene;
class SceneObject;

class BalanceChart {
 public:
  // Builds the chart under a new top-level object of `scene`; returns that object.
  static SceneObject& Build(Scene& scene, const BalanceReport& report, const std::string& title);
};
