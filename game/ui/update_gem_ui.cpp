// Placeholder bodies until the gem page lands.
#include "game/ui/update_gem_ui.h"

void UpdateGemUI::OnStart() {}
void UpdateGemUI::OnEnable() {}
void UpdateGemUI::OnFrame() {}
void UpdateGemUI::OnDestroy() {}
void UpdateGemUI::OnWatchAdButtonClicked() {}
void UpdateGemUI::OnDailyLimitChanged(int) {}
void UpdateGemUI::UpdateButtonState() {}
