// A small game scene for the controller's tests: a placeholder character, a controller with
// its roster, three backgrounds and a few listeners that record what they hear.
#pragma once

#include <string>
#include <vector>

#include "engine/core.h"
#include "game/core/i_listener.h"

class GameManager;

// Every broadcast heard, as "<listener name>:<operation>", in call order.
inline std::vector<std::string> gHeard;

class Recorder : public Component, public IListener {
 public:
  std::string name;
  bool addSelfOnStart = false;  // registers itself like an item does when first enabled

  void OnStart() override;
  void IPlay() override { gHeard.push_back(name + ":IPlay"); }
  void ISuccess() override { gHeard.push_back(name + ":ISuccess"); }
  void IPause() override { gHeard.push_back(name + ":IPause"); }
  void IUnPause() override { gHeard.push_back(name + ":IUnPause"); }
  void IGameOver() override { gHeard.push_back(name + ":IGameOver"); }
  void IOnRespawn() override { gHeard.push_back(name + ":IOnRespawn"); }
  void IOnStopMovingOn() override { gHeard.push_back(name + ":IOnStopMovingOn"); }
  void IOnStopMovingOff() override { gHeard.push_back(name + ":IOnStopMovingOff"); }
  void IOnNextLevel() override { gHeard.push_back(name + ":IOnNextLevel"); }
};

struct CoreSceneOptions {
  bool withRoster = true;
  bool useSlowMotionDie = true;
  Vec3 placeholderPosition{-1.5f, -2.0f, 0};
};

// Registers the test character template and the scene "core-test" (build index 7) built with
// `options`, and loads it. The controller's start-up runs in the next frame.
void LoadCoreScene(const CoreSceneOptions& options = {});
const Template* CoreTestCharacter();
