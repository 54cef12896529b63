/*
 * A tap raises onClick and hides the hint, which a run's start shows and game over hides.
 */
#include "game/ui/controller_ui.h"

void ControllerUI::OnCreate() {
  if (txt) txt->SetActive(false);
}

void ControllerUI::Turn() {
  onClick->Raise();
  if (txt) txt->SetActive(false);
}

void ControllerUI::IPlay() {
  if (txt) txt->SetActive(true);
}

void ControllerUI::IGameOver() {
  if (txt) txt->SetActive(false);
}
