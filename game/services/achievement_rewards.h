// AchievementRewards: pays the rewards the game services grant for achievements (gems into the
// wallet) and queues a notice of each for the screen. One lives for the whole game (one per
// world), so a grant at sign-in, on the start menu or in the middle of a reload is paid all the
// same.
//
// The game services grant a reward once per claim set, and that set survives a restart only
// through the cloud save: signed out, it is lost with the process. The keys already paid are
// kept in the preference store beside the wallet, so a reward is paid once for good.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/core.h"
#include "engine/world.h"
#include "game/services/achievement_reward_info.h"

class AchievementRewards : public Component {
 public:
  static constexpr const char* PAID_KEY = "AchievementRewardsPaid";  // JSON array of keys
  static constexpr const char* GEMS_REWARD = "gems";

  struct Notice {
    std::string title;  // the achievement's
    int32_t gems = 0;
  };

  static AchievementRewards* Instance() { return instance; }

  // The oldest notice not yet shown, taken off the queue.
  std::optional<Notice> TakeNotice();
  bool WasPaid(const std::string& achievementKey) const;

  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Pay(const GameServices::AchievementRewardInfo& reward);

  static inline PerWorld<AchievementRewards*> instance;
  std::deque<Notice> notices_;
};
