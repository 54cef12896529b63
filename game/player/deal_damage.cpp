/*
 * Compares a contact with the current character and leaves god mode and the shield to KillPlayer.
 */
#include "game/player/deal_damage.h"

#include "engine/physics.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"

void DealDamage::OnContactBegin(Collider& other) {
  GameManager* gm = GameManager::Instance;
  if (!gm || gm->State != GameState::Playing || !gm->Player) return;
  const SceneObject& player = gm->Player->Object();
  const Body* body = other.AttachedBody();
  // The body test catches colliders on the character's child objects.
  if (&other.Object() == &player || (body && &body->Object() == &player)) gm->Player->KillPlayer();
}
