#include "game/ui/achievement_notice.h"

#include <fmt/format.h>

#include "engine/ui_label.h"
#include "game/presentation/sound_manager.h"
#include "game/services/achievement_rewards.h"

void AchievementNotice::OnStart() {
  if (panel) panel->SetActive(false);
}

void AchievementNotice::OnFrame() {
  if (shownFor_ >= 0) {
    shownFor_ += Time::UnscaledDelta();
    if (shownFor_ < showSeconds) return;
    shownFor_ = -1;
    if (panel) panel->SetActive(false);
  }
  AchievementRewards* rewards = AchievementRewards::Instance();
  if (!rewards) return;
  const std::optional<AchievementRewards::Notice> next = rewards->TakeNotice();
  if (!next) return;
  if (text) text->text = fmt::format("{}  +{} GEMS", next->title, next->gems);
  if (panel) panel->SetActive(true);
  shownFor_ = 0;
  if (SoundManager::Instance) SoundManager::PlaySfx(SoundManager::Instance->soundRewarded);
}
