// SpawnItemManager: runs the rising difficulty of a run. Two routines drop rocks from the pool
// (ordinary ones at the spawn points, cave ones at redPoint); when a level's playing time runs
// out, the level change clears the field, flashes the screen and moves to the next record.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/i_listener.h"
#include "game/hazards/level.h"

class SpawnItemManager : public Component, public IListener {
 public:
  static inline PerWorld<SpawnItemManager*> Instance;

  bool spawnRedpoint = false;
  SceneObject* redPoint = nullptr;
  std::vector<SceneObject*> points;
  std::vector<Level> levels;
  int32_t currentLevel = -1;
  float timeCountDown = 0;
  float timeCountDownRedPoint = 0;
  float timeCountDownObstacleAsteroid = 0;
  Level level;
  Routine spawnAsteriod;
  Routine spawnAsteriodRedPoint;

  int32_t CurentWave() const { return currentLevel + 1; }
  const Template* GetItem();

  void IPlay() override;
  void IGameOver() override;
  void IOnRespawn() override;

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void NextLevel();
  Routine NextLevelCo();
  Routine SpawnAsteriodCo(float _delay);
  Routine SpawnAsteridRedPoint(float _delay);
  void CreateRoutines();
  void StartRoutines();
  void SpawnOrdinary();
  void SpawnObstacle();
  void ClearTagged(const char* tag);
  void Initialise();
  // A missing list is reported once per level, not at every spawn step.
  void WarnOnce(uint32_t what, const char* text);
  Routine levelChange_;
  bool initialised_ = false;
  uint32_t warned_ = 0;
  std::vector<SceneObject*> found_;  // reused by the level change's searches
};
