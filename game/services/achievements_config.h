// AchievementsConfig: the achievement definitions, loaded from the resource
// "GameServicesAchievements".
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "game/services/achievement_definition.h"

namespace GameServices {

struct AchievementsConfig {
  static constexpr const char* kResourceName = "resources/GameServicesAchievements";

  std::vector<AchievementDefinition> achievements;

  // The first definition whose key equals `key` exactly, or null.
  const AchievementDefinition* GetAchievementByKey(const std::string& key) const;
};

void from_json(const nlohmann::json& j, AchievementsConfig& c);

}  // namespace GameServices
