// CharacterContainer: the roster of character templates and the one currently picked.
#pragma once

#include <vector>

#include "engine/core.h"
#include "engine/world.h"

class CharacterContainer : public Component {
 public:
  static inline PerWorld<CharacterContainer*> Instance;

  const Template* defaultPlayer = nullptr;
  std::vector<const Template*> listPlayers;

  // Null only when nothing is picked and no default is set.
  const Template* GetPlayer() const { return pickedPlayer ? pickedPlayer : defaultPlayer; }
  void SetPickCharacter(const Template* _player);

  void OnCreate() override;
  void OnDestroy() override;

 private:
  // Points at an entry of listPlayers; a rejected SetPickCharacter leaves the earlier pick in
  // place.
  const Template* pickedPlayer = nullptr;
};
