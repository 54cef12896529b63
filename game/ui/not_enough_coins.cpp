// Placeholder bodies until the message panel lands.
#include "game/ui/not_enough_coins.h"

void NotEnoughCoins::ShowUp() {}
void NotEnoughCoins::Close() {}
void NotEnoughCoins::OnCreate() { Instance = this; }
void NotEnoughCoins::OnStart() {}
void NotEnoughCoins::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}
