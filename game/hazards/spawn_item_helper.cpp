#include "game/hazards/spawn_item_helper.h"

void SpawnItemHelper::OnStart() {
  if (!spawnPoint) spawnPoint = &Object();
}

void SpawnItemHelper::OnDisable() {
  // Creating objects while this one is destroyed or its scene torn down would leave copies in a
  // dying scene; drops only belong to objects switched off in play.
  if (Object().IsDestroyed()) return;
  if (spawnWhenDisable) Spawn();
}

void SpawnItemHelper::Spawn() {
  if (Items.empty()) return;
  if (!(Random::Unit() < chanceSpawn)) return;
  const Template* item = Items[Random::Int(0, static_cast<int>(Items.size()))];
  if (!item) return;
  const SceneObject* at = spawnPoint ? spawnPoint : &Object();
  SceneObject* copy = Instantiate(*item, at->Position(), Quat::Identity());
  if (copy) copy->AddComponent<DestroyWhenSwitchedOff>();
}

void DestroyWhenSwitchedOff::OnDisable() {
  if (!Object().IsDestroyed()) Destroy(Object());
}
