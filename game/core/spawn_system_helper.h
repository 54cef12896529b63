// SpawnSystemHelper: the object pool. Copies each listed template a fixed number of times when
// the scene starts and hands the copies out strictly in turn; play creates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core.h"
#include "engine/world.h"

class SpawnSystemHelper : public Component {
 public:
  static inline PerWorld<SpawnSystemHelper*> instance;

  std::vector<const Template*> objectsToPreload;
  std::vector<int32_t> objectsToPreloadTimes;
  bool hideObjectsInHierarchy = false;
  bool allObjectsLoaded = false;
  std::unordered_map<int32_t, std::vector<SceneObject*>> instantiatedObjects;
  std::unordered_map<int32_t, int32_t> poolCursors;

  // The next copy of the template (activated when asked), or null with an error.
  static SceneObject* GetNextObject(const Template* sourceObj, bool activateObject = true);
  static void PreloadObject(const Template* sourceObj, int32_t poolSize);
  static void UnloadObjects(const Template* sourceObj);
  static bool AllObjectsLoaded();

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  void addObjectToPool(const Template* sourceObject, int32_t number);
  void removeObjectsFromPool(const Template* sourceObject);
  // Alive tokens of the copies, index for index: a copy destroyed by a user reads false.
  std::unordered_map<int32_t, std::vector<std::shared_ptr<const bool>>> aliveTokens_;
};
