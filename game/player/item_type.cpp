/*
 * Registers for run events and switches the thrown object off, rather than destroying it, when its
 * use is over.
 */
#include "game/player/item_type.h"

#include "game/core/game_manager.h"

void ItemType::OnStart() {
  if (GameManager::Instance) GameManager::Instance->AddListener(this);
}

void ItemType::OnLeftView() { Object().SetActive(false); }

void ItemType::IOnRespawn() { Object().SetActive(false); }

void ItemType::IOnNextLevel() { Object().SetActive(false); }
