#include "game/services/achievement_rewards.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/local_prefs.h"
#include "game/core/global_value.h"
#include "game/services/game_service_manager.h"

using GameServices::AchievementRewardInfo;
using GameServices::GameServiceManager;

namespace {

std::vector<std::string> PaidKeys() {
  const std::string stored = LocalPrefs::GetString(AchievementRewards::PAID_KEY, "");
  if (stored.empty()) return {};
  const nlohmann::json j = nlohmann::json::parse(stored, nullptr, false);
  std::vector<std::string> keys;
  if (j.is_array())
    for (const nlohmann::json& k : j)
      if (k.is_string()) keys.push_back(k.get<std::string>());
  if (!j.is_array() || keys.size() != j.size())
    Log::Warning("AchievementRewards: the stored list of paid rewards is damaged; kept {} of it",
                 keys.size());
  return keys;
}

std::string TitleOf(const std::string& key) {
  const auto& config = GameServiceManager::AchievementsConfigAsset.Get();
  const GameServices::AchievementDefinition* d =
      config ? config->GetAchievementByKey(key) : nullptr;
  return d && !d->title.empty() ? d->title : key;
}

}  // namespace

void AchievementRewards::OnCreate() {
  if (instance && instance != this) {
    Destroy(Object());
    return;
  }
  instance = this;
  KeepAcrossLoads(Object());
  // Before the game services' first answer, which comes a frame later at the earliest.
  GameServiceManager::OnAchievementRewardGranted->Add(
      this, [this](const AchievementRewardInfo& reward) { Pay(reward); });
}

void AchievementRewards::OnDestroy() {
  GameServiceManager::OnAchievementRewardGranted->RemoveAll(this);
  if (instance == this) instance = nullptr;
}

bool AchievementRewards::WasPaid(const std::string& achievementKey) const {
  const std::vector<std::string> paid = PaidKeys();
  return std::find(paid.begin(), paid.end(), achievementKey) != paid.end();
}

void AchievementRewards::Pay(const AchievementRewardInfo& reward) {
  if (reward.rewardId != GEMS_REWARD) {
    Log::Warning("AchievementRewards: achievement '{}' grants '{}', which the game does not know",
                 reward.achievementKey, reward.rewardId);
    return;
  }
  std::vector<std::string> paid = PaidKeys();
  if (std::find(paid.begin(), paid.end(), reward.achievementKey) != paid.end()) {
    Log::Debug("AchievementRewards: the reward of '{}' was paid before", reward.achievementKey);
    return;
  }
  paid.push_back(reward.achievementKey);
  // Both in one store, so one write keeps the wallet and the list in step.
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() + reward.quantity);
  LocalPrefs::SetString(PAID_KEY, nlohmann::json(paid).dump());
  Log::Debug("AchievementRewards: paid {} gems for '{}'", reward.quantity, reward.achievementKey);
  notices_.push_back({TitleOf(reward.achievementKey), reward.quantity});
}

std::optional<AchievementRewards::Notice> AchievementRewards::TakeNotice() {
  if (notices_.empty()) return std::nullopt;
  Notice next = std::move(notices_.front());
  notices_.pop_front();
  return next;
}
