/*
 * Hooks the loss of app focus to the menu's pause while enabled.
 */
#include "game/ui/focus_pause.h"

#include "engine/app_focus.h"
#include "game/core/game_manager.h"
#include "game/ui/menu_manager.h"

void FocusPause::OnEnable() {
  AppFocus::OnLost->Add(this, [this] {
    const GameManager* gm = GameManager::Instance;
    // PauseGame toggles, so without the Playing test a paused run would resume here.
    if (menu && gm && gm->State == GameState::Playing) menu->PauseGame();
  });
}

void FocusPause::OnDisable() { AppFocus::OnLost->Remove(this); }
