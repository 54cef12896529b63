#include "game/player/collect_item.h"

#include "engine/physics.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"

void CollectItem::OnStart() {
  if (GameManager::Instance) GameManager::Instance->AddListener(this);
}

void CollectItem::OnEnable() {
  // A copy handed out again by the pool refreshes the ignore rule like a fresh one: otherwise,
  // once every live gem had been picked up once, the rule would keep its last value and a
  // carrying character could touch gems (or a free-handed one miss them).
  frameStepOn_ = true;
}

void CollectItem::OnFrame() {
  if (!frameStepOn_) return;
  Player* p = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  if (!p) return;
  Physics::SetLayersIgnored(p->Object().layer, Object().layer, p->collectItem != nullptr);
}

void CollectItem::OnContactBegin(Collider& other) {
  Player* p = Player::Touching(other);
  if (!p || !Object().IsActive()) return;
  if (p->isHoldingItem) {
    Log::Warning("Player is holding something");
    return;
  }
  p->AddObject(this);
  ShowCollectFX();
  frameStepOn_ = false;
  Object().SetActive(false);
}

// Only an item that is out on the field shows its effect: one waiting in the pool was already
// collected or knocked out, and an effect at its old place would show where nothing is.
void CollectItem::IOnRespawn() {
  if (!Object().IsActive()) return;
  ShowCollectFX();
  Object().SetActive(false);
}

void CollectItem::IOnNextLevel() { IOnRespawn(); }

void CollectItem::ShowCollectFX() {
  if (collectFX) Instantiate(*collectFX, Object().Position(), collectFX->Prototype().localRotation);
}
