#include "game/hazards/spawn_item_helper.h"

#include "game/core/game_manager.h"
#include "game/player/collect_item.h"
#include "game/player/player.h"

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

void DestroyWhenSwitchedOff::OnDisable() { TryFree(); }

void DestroyWhenSwitchedOff::TryFree() {
  if (Object().IsDestroyed()) return;
  const GameManager* gm = GameManager::Instance;
  const Player* player = gm ? gm->Player : nullptr;
  if (player && player->collectItem && &player->collectItem->Object() == &Object()) {
    // Still in the character's hand: banking reads its gems, so it lives until let go.
    CallLater("free", 1.0f, [this] {
      if (!Object().IsActive()) TryFree();
    });
    return;
  }
  Destroy(Object());
}
