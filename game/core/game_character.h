// GameCharacter: what the game manager needs of the character it places and replaces. It finds
// this component on the character's object and moves that object; the folders above read the
// character itself through GameManager::Player, the player folder's type, which core only names.
#pragma once

#include "engine/core.h"

class Player;

class GameCharacter : public Component {
 public:
  // The character this is (the one class that derives from this one).
  virtual ::Player* AsPlayer() = 0;
};
