#include "game/player/speed_item.h"

#include "engine/physics.h"
#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/player.h"

void SpeedItem::OnStart() {
  if (GameManager::Instance) GameManager::Instance->AddListener(this);
}

void SpeedItem::OnContactBegin(Collider& other) {
  Player* p = Player::Touching(other);
  if (!p || !Object().IsActive()) return;
  p->BoostSpeed(mulSpeed, time);
  ShowFX();
  Cues::PlaySound->Raise(sound);
  Object().SetActive(false);
}

// Only an item out on the field pops: one waiting in the pool has no place to show it at.
void SpeedItem::IOnNextLevel() {
  if (!Object().IsActive()) return;
  ShowFX();
  Object().SetActive(false);
}

void SpeedItem::ShowFX() {
  if (!fx) return;
  if (SceneObject* copy = SpawnSystemHelper::GetNextObject(fx, true))
    copy->SetPosition(Object().Position());
}
