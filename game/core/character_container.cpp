/*
 * Publishes the roster through Instance and restores the saved pick by template id, accepting only
 * templates in the list.
 */
#include "game/core/character_container.h"

#include "game/core/global_value.h"

void CharacterContainer::OnCreate() {
  Instance = this;
  const int32_t picked = GlobalValue::PickedCharacter();
  // Zero, like an id that matches no entry, leaves the default player in force.
  if (picked == 0) return;
  for (const Template* entry : listPlayers) {
    if (entry && entry->Id() == picked) {
      SetPickCharacter(entry);
      return;
    }
  }
}

void CharacterContainer::OnDestroy() {
  // A newer container may already have replaced this one.
  if (Instance == this) Instance = nullptr;
}

void CharacterContainer::SetPickCharacter(const Template* _player) {
  for (const Template* entry : listPlayers) {
    if (entry && entry == _player) {
      pickedPlayer = entry;
      Log::Debug("Set new player successfully: " + entry->Name());
      return;
    }
  }
  Log::Error("No player! Please place the player prefab to CharacterContainer");
}
