// AchievementRewardInfo: what OnAchievementRewardGranted hands its subscribers.
#pragma once

#include <cstdint>
#include <string>

namespace GameServices {

struct AchievementRewardInfo {
  std::string achievementKey;
  std::string rewardId;
  int32_t quantity = 0;
};

}  // namespace GameServices
