/*
 * Polls the rewards service and shows one paid achievement at a time; no further notice is taken
 * while a banner is up.
 */
#include "game/ui/achievement_notice.h"

#include <fmt/format.h>

#include <iterator>

#include "engine/ui_label.h"
#include "game/presentation/sound_manager.h"
#include "game/services/achievement_rewards.h"

AchievementNotice::AchievementNotice() {
  notice_.title.reserve(64);
  line_.reserve(128);
}

void AchievementNotice::OnStart() {
  if (panel) panel->SetActive(false);
  if (text) text->text.reserve(line_.capacity());  // the lines it will show fit in place
}

void AchievementNotice::OnFrame() {
  if (shownFor_ >= 0) {
    shownFor_ += Time::UnscaledDelta();
    if (shownFor_ < showSeconds) return;
    // Falls through to the poll below, so a waiting notice replaces the old one in the same frame,
    // with no gap.
    shownFor_ = -1;
    if (panel) panel->SetActive(false);
  }
  AchievementRewards* rewards = AchievementRewards::Instance();
  if (!rewards) return;
  if (!rewards->TakeNotice(notice_)) return;
  if (text) {
    line_.clear();
    fmt::format_to(std::back_inserter(line_), "{}  +{} GEMS", notice_.title, notice_.gems);
    text->text = line_;
  }
  if (panel) panel->SetActive(true);
  shownFor_ = 0;
  if (SoundManager::Instance) SoundManager::PlaySfx(SoundManager::Instance->soundRewarded);
}
