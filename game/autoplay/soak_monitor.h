// SoakMonitor: watches a long run for what must never happen — objects, pool copies, routines
// or memory that grow from one scene to the next, and screens that wait for input no player
// could give. It only reports: the first failure stays in Failure() for the driver to act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core.h"

class Button;

struct SoakLimits {
  float stuckSeconds = 10;     // real seconds a screen may wait without a way on
  float checkSeconds = 3;      // real seconds between the growth checks
  int warmUpScenes = 3;        // scene loads before the memory baseline is taken
  size_t objectSlack = 400;    // live objects beyond the first scene's settled count
  size_t keptSlack = 24;       // objects of the kept scene beyond its first count
  size_t sceneGrowth = 16;     // a scene's settled count beyond the first scene's
  double memoryGrowthMb = 64;  // resident memory beyond the warm baseline
  size_t routineSlack = 400;   // scheduled routines and delayed calls beyond the baseline
};

class SoakMonitor : public Component {
 public:
  SoakLimits limits;
  // The process's resident memory in bytes (the platform knows how to ask); unset skips the
  // memory check.
  std::function<size_t()> residentBytes;

  struct Figures {
    int sceneLoads = 0;
    int checks = 0;
    size_t firstSceneObjects = 0, maxSceneObjects = 0;  // settled count after a load
    size_t maxLiveObjects = 0;
    size_t firstKept = 0, maxKept = 0;
    size_t poolCopies = 0;
    size_t maxRoutines = 0, maxCalls = 0;
    size_t warmResident = 0, maxResident = 0;
  };

  const std::string& Failure() const { return failure_; }
  const Figures& GetFigures() const { return figures_; }

  void OnFrame() override;

 private:
  void Fail(std::string reason);
  void FollowScene(double now);
  void CheckGrowth();
  void CheckScreens(double now);
  // Seconds a condition has held, tracked in `since` (-1 while it does not hold).
  static double Held(bool condition, double now, double& since);
  bool AnyButtonPressable();
  std::string PanelsUp() const;

  std::string failure_;
  Figures figures_;
  uint32_t sceneId_ = 0;
  bool settled_ = true;
  double sceneSince_ = 0;
  double nextCheck_ = 0;
  double nextPressCheck_ = 0;
  bool lastPressable_ = true;
  size_t firstPool_ = 0;
  size_t baseRoutines_ = 0, baseCalls_ = 0;
  bool haveBase_ = false;
  double offFieldSince_ = -1;
  double noPanelSince_ = -1, noButtonSince_ = -1, noCharacterSince_ = -1, bootSince_ = -1;
  double deadPanelSince_[5] = {-1, -1, -1, -1, -1};
};
