// Placeholder bodies until the rewarded-ad prompt lands.
#include "game/ui/oravo_ad_ui.h"

void OravoAdUI::ShowAsk() {}
void OravoAdUI::ShowRewardAd() {}
void OravoAdUI::ShowMessage() {}
void OravoAdUI::OnCreate() { Instance = this; }
void OravoAdUI::OnStart() {}
void OravoAdUI::OnDisable() {}
void OravoAdUI::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}
void OravoAdUI::DoReward() {}
void OravoAdUI::OnAdFailed() {}
