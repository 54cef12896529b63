/*
 * Registers itself as the per-world Instance and keeps Panel hidden from start-up until ShowUp is
 * called.
 */
#include "game/ui/not_enough_coins.h"

void NotEnoughCoins::OnCreate() { Instance = this; }

void NotEnoughCoins::OnStart() {
  if (Panel) Panel->SetActive(false);
}

void NotEnoughCoins::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void NotEnoughCoins::ShowUp() {
  if (Panel) Panel->SetActive(true);
}

void NotEnoughCoins::Close() {
  if (Panel) Panel->SetActive(false);
}
