#include "game/services/achievement_rewards.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/data_file.h"
#include "engine/local_prefs.h"
#include "game/core/global_value.h"
#include "game/services/game_service_manager.h"

using GameServices::AchievementRewardInfo;
using GameServices::GameServiceManager;

namespace {

constexpr size_t kKeys = 64;        // paid keys with room ahead
constexpr size_t kKeyRoom = 64;     // of a key or a title
constexpr size_t kNotices = 8;      // notices waiting at once
constexpr size_t kTextRoom = 4096;  // of the stored list

// The store's key as a string made once: a longer one made at each call would allocate.
const std::string& PaidKey() {
  static const std::string key = AchievementRewards::PAID_KEY;
  return key;
}

const std::string& TitleOf(const std::string& key) {
  const auto& config = GameServiceManager::AchievementsConfigAsset.Get();
  const GameServices::AchievementDefinition* d =
      config ? config->GetAchievementByKey(key) : nullptr;
  return d && !d->title.empty() ? d->title : key;
}

}  // namespace

AchievementRewards::AchievementRewards()
    : notices_(kNotices),
      paid_(kKeys, kKeyRoom),
      writer_(std::make_unique<DataFile::JsonWriter>()) {
  for (Notice& n : notices_) n.title.reserve(kKeyRoom);
  paidText_.reserve(kTextRoom);
  readBack_.reserve(kTextRoom);
}

AchievementRewards::~AchievementRewards() = default;

const KeptStrings& AchievementRewards::PaidKeys() const {
  if (!LocalPrefs::GetStringInto(PaidKey(), readBack_)) readBack_.clear();
  if (paidRead_ && readBack_ == paidText_) return paid_;
  paid_.Clear();
  paidText_ = readBack_;
  paidRead_ = true;
  if (readBack_.empty()) return paid_;
  const nlohmann::json j = nlohmann::json::parse(readBack_, nullptr, false);
  size_t kept = 0;
  if (j.is_array())
    for (const nlohmann::json& k : j)
      if (k.is_string()) {
        paid_.Add(k.get_ref<const std::string&>());
        ++kept;
      }
  if (!j.is_array() || kept != j.size())
    Log::Warning("AchievementRewards: the stored list of paid rewards is damaged; kept {} of it",
                 kept);
  return paid_;
}

void AchievementRewards::OnCreate() {
  if (instance && instance != this) {
    Destroy(Object());
    return;
  }
  instance = this;
  KeepAcrossLoads(Object());
  PaidKeys();  // read now, not in the frame of the first reward
  // Before the game services' first answer, which comes a frame later at the earliest.
  GameServiceManager::OnAchievementRewardGranted->Add(
      this, [this](const AchievementRewardInfo& reward) { Pay(reward); });
}

void AchievementRewards::OnDestroy() {
  GameServiceManager::OnAchievementRewardGranted->RemoveAll(this);
  if (instance == this) instance = nullptr;
}

bool AchievementRewards::WasPaid(const std::string& achievementKey) const {
  return PaidKeys().Contains(achievementKey);
}

void AchievementRewards::Pay(const AchievementRewardInfo& reward) {
  if (reward.rewardId != GEMS_REWARD) {
    Log::Warning("AchievementRewards: achievement '{}' grants '{}', which the game does not know",
                 reward.achievementKey, reward.rewardId);
    return;
  }
  if (PaidKeys().Contains(reward.achievementKey)) {
    Log::Debug("AchievementRewards: the reward of '{}' was paid before", reward.achievementKey);
    return;
  }
  paid_.Add(reward.achievementKey);
  // A compact JSON array of the keys, written into the kept text.
  paidText_.clear();
  writer_->AppendStrings(paid_.Items(), paidText_);
  // Both in one store, so one write keeps the wallet and the list in step.
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() + reward.quantity);
  LocalPrefs::SetString(PaidKey(), paidText_);
  Log::Debug("AchievementRewards: paid {} gems for '{}'", reward.quantity, reward.achievementKey);
  if (noticeCount_ == notices_.size()) {
    // More notices waiting than ever before: the ring grows, oldest first.
    std::rotate(notices_.begin(), notices_.begin() + static_cast<std::ptrdiff_t>(firstNotice_),
                notices_.end());
    firstNotice_ = 0;
    notices_.resize(notices_.size() * 2);
  }
  Notice& n = notices_[(firstNotice_ + noticeCount_++) % notices_.size()];
  n.title = TitleOf(reward.achievementKey);
  n.gems = reward.quantity;
}

bool AchievementRewards::TakeNotice(Notice& into) {
  if (noticeCount_ == 0) return false;
  const Notice& next = notices_[firstNotice_];
  into.title = next.title;
  into.gems = next.gems;
  firstNotice_ = (firstNotice_ + 1) % notices_.size();
  --noticeCount_;
  return true;
}

std::optional<AchievementRewards::Notice> AchievementRewards::TakeNotice() {
  Notice next;
  if (!TakeNotice(next)) return std::nullopt;
  return next;
}
