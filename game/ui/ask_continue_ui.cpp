// Placeholder bodies until the continue offer lands.
#include "game/ui/ask_continue_ui.h"

void AskContinueUI::WatchAdForContinue() {}
void AskContinueUI::UseGems() {}
void AskContinueUI::Skip() {}
void AskContinueUI::OnEnable() {}
void AskContinueUI::OnFrame() {}
void AskContinueUI::OnDisable() {}
void AskContinueUI::ContinueGame() {}
void AskContinueUI::Unsubscribe() {}
