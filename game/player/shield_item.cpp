#include "game/player/shield_item.h"

#include "engine/physics.h"
#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/player.h"

void ShieldItem::OnStart() {
  if (GameManager::Instance) GameManager::Instance->AddListener(this);
}

void ShieldItem::OnContactBegin(Collider& other) {
  Player* p = Player::Touching(other);
  if (!p || !Object().IsActive()) return;
  p->ActiveShield(time);
  ShowFX();
  Cues::PlaySound->Raise(sound);
  Object().SetActive(false);
}

// Only an item out on the field pops: one waiting in the pool has no place to show it at.
void ShieldItem::IOnNextLevel() {
  if (!Object().IsActive()) return;
  ShowFX();
  Object().SetActive(false);
}

void ShieldItem::ShowFX() {
  if (!fx) return;
  if (SceneObject* copy = SpawnSystemHelper::GetNextObject(fx, true))
    copy->SetPosition(Object().Position());
}
