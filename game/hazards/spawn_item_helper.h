// SpawnItemHelper: leaves an item behind, by chance, when its object is switched off. Its items
// are new copies, not pool copies.
#pragma once

#include <vector>

#include "engine/core.h"

class SpawnItemHelper : public Component {
 public:
  bool spawnWhenDisable = true;
  float chanceSpawn = 0.5f;
  std::vector<const Template*> Items;
  SceneObject* spawnPoint = nullptr;

  void Spawn();

  void OnStart() override;
  void OnDisable() override;
};

// Frees a dropped copy once it is switched off (picked up, knocked out, cleared): unlike pool
// copies nothing hands it out again, so keeping it would grow the scene for the whole run.
class DestroyWhenSwitchedOff : public Component {
 public:
  void OnDisable() override;

 private:
  void TryFree();
};
