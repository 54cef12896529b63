#include "game/player/shield_item.h"

#include "engine/physics.h"
#include "game/core/game_manager.h"
#include "game/hazards/spawn_system_helper.h"
#include "game/player/player.h"
#include "game/presentation/sound_manager.h"

namespace {

Player* TouchingPlayer(const Collider& other) {
  Player* p = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  if (!p) return nullptr;
  const SceneObject* o = other.AttachedBody() ? &other.AttachedBody()->Object() : &other.Object();
  return o == &p->Object() || &other.Object() == &p->Object() ? p : nullptr;
}

}  // namespace

void ShieldItem::OnStart() {
  if (GameManager::Instance) GameManager::Instance->AddListener(this);
}

void ShieldItem::OnContactBegin(Collider& other) {
  Player* p = TouchingPlayer(other);
  if (!p || !Object().IsActive()) return;
  p->ActiveShield(time);
  ShowFX();
  SoundManager::PlaySfx(sound);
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
