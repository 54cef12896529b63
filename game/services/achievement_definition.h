// AchievementDefinition: one achievement as the game knows it, mapping the game's own key to
// the platform IDs, with the reward its completion grants once.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace GameServices {

struct AchievementDefinition {
  std::string key;        // the game's internal key; also the key of its reward claim
  std::string title;      // what the player reads; "" shows the key
  std::string androidId;  // ID on the Android game service
  std::string iosId;      // ID on the iOS game service
  bool isIncremental = false;
  int32_t maxSteps = 1;  // steps that complete an incremental achievement
  // Reward (if any)
  std::string rewardId;        // "" for none
  int32_t rewardQuantity = 0;  // below 1 means no reward

  // The build targets Android.
  const std::string& GetCurrentPlatformId() const { return androidId; }
};

// "key" is required; every other member may be left out and takes its default.
void from_json(const nlohmann::json& j, AchievementDefinition& d);
void to_json(nlohmann::json& j, const AchievementDefinition& d);

}  // namespace GameServices
