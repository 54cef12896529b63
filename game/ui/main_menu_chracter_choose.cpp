/*
 * Runs one character slot. OnStart reads price and traits from the template's Player and settles
 * whether it is unlocked; a click then buys a locked character or picks an unlocked one, so a new
 * purchase takes a second click to pick. OnFrame polls which character is in play, so slots need
 * not tell each other about a change.
 */
#include "game/ui/main_menu_chracter_choose.h"

#include "engine/ui_image.h"
#include "engine/ui_label.h"
#include "game/core/character_container.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/presentation/sound_manager.h"
#include "game/ui/oravo_ad_ui.h"

namespace {
constexpr Color kLockedStateColor{1, 0.92156863f, 0.015686275f, 1};

void PlayShopSound(const SoundClip* SoundManager::*clip) {
  // The clip is a pointer to member, so the instance is only dereferenced after the null check.
  if (SoundManager::Instance) SoundManager::PlaySfx(SoundManager::Instance->*clip);
}
}  // namespace

int32_t MainMenu_ChracterChoose::Identity() const {
  return CharacterPrefab ? CharacterPrefab->Id() : 0;
}

void MainMenu_ChracterChoose::OnStart() {
  _player = CharacterPrefab ? CharacterPrefab->Get<Player>() : nullptr;
  if (!_player) {
    Log::Error("MainMenu_ChracterChoose: slot " + Object().Name() + " has no character");
    // Keeps OnFrame from running without a _player; OnClick has its own check, since it is called
    // from outside.
    SetEnabled(false);
    return;
  }
  if (_player->unlockDefault) {
    GlobalValue::UnlockCharacter(Identity());
    isUnlock = true;
  } else {
    isUnlock = GlobalValue::CheckUnlockCharacter(Identity());
  }
  if (Locked) Locked->SetActive(!isUnlock);
  if (state) state->color = isUnlock ? Color::White() : kLockedStateColor;
  if (pricetxt) pricetxt->text = fmt::format("{}", _player->price);
  if (speedTxt) speedTxt->text = fmt::format("{}", _player->speed);
  if (shieldTxt) shieldTxt->text = _player->shieldOnStart ? "1" : "0";
}

// The character the roster spawns. Nothing stored (a fresh install), or a stored pick the roster
// no longer holds, means its default: that slot reads "Picked", since it is the one in play.
bool MainMenu_ChracterChoose::InPlay() const {
  if (const CharacterContainer* roster = CharacterContainer::Instance)
    return roster->GetPlayer() == CharacterPrefab;
  // Without a roster the stored pick decides alone.
  return GlobalValue::PickedCharacter() == Identity();
}

void MainMenu_ChracterChoose::OnFrame() {
  if (!isUnlock) return;
  if (!InPlay()) {
    if (state && state->text != "Choose") state->text = "Choose";
    if (ButImage) ButImage->color = Color::White();
  } else {
    if (state && state->text != "Picked") state->text = "Picked";
    if (ButImage) ButImage->color = pickColor;
    // Written only by the slot in play, so these shared values follow the picked character.
    GlobalValue::characterSpeed = _player->speed;
    GlobalValue::characterShield = _player->shieldOnStart;
  }
}

void MainMenu_ChracterChoose::OnClick() {
  if (!_player) return;
  if (isUnlock)
    Pick();
  else
    Unlock();
}

void MainMenu_ChracterChoose::Unlock() {
  // A price equal to the balance passes and leaves zero gems.
  if (GlobalValue::GemsAll() < _player->price) {
    if (OravoAdUI::Instance) OravoAdUI::Instance->ShowAsk();
    PlayShopSound(&SoundManager::soundNotEnoughGems);
    return;
  }
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() - _player->price);
  GlobalValue::UnlockCharacter(Identity());
  // OnStart read the stored state once, so the flag is set here too; the next click then picks.
  isUnlock = true;
  if (Locked) Locked->SetActive(false);
  if (state) state->color = Color::White();
  PlayShopSound(&SoundManager::soundUnlock);
}

void MainMenu_ChracterChoose::Pick() {
  SoundManager::Click();
  if (InPlay()) return;
  PlayShopSound(&SoundManager::soundPick);
  // Stored before the manager check, so the pick is kept even in a scene without a game manager.
  GlobalValue::SetPickedCharacter(Identity());
  GameManager* gm = GameManager::Instance;
  if (!gm) return;
  if (gm->characterList) gm->characterList->SetPickCharacter(CharacterPrefab);
  // The roster has the new choice by now. After game over the pick is kept but nobody is spawned.
  if (gm->State != GameState::GameOver) gm->SpawnPlayer();
}
