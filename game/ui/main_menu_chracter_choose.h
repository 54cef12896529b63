// MainMenu_ChracterChoose: one slot of the character menu — shows the character's price and
// traits, unlocks it for gems, and picks it.
#pragma once

#include "engine/core.h"

class Label;
class Player;
class UiImage;

class MainMenu_ChracterChoose : public Component {
 public:
  const Template* CharacterPrefab = nullptr;
  SceneObject* Locked = nullptr;
  UiImage* ButImage = nullptr;
  Color pickColor{1, 0.92156863f, 0.015686275f, 1};
  Label* pricetxt = nullptr;
  Label* speedTxt = nullptr;
  Label* shieldTxt = nullptr;
  Label* state = nullptr;

  void OnClick();
  bool IsUnlocked() const { return isUnlock; }

  void OnStart() override;
  void OnFrame() override;

 private:
  void Unlock();
  void Pick();
  int32_t Identity() const;
  bool InPlay() const;
  bool isUnlock = false;
  const Player* _player = nullptr;
};
