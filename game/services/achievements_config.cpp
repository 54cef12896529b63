/*
 * Reads the achievement list and looks definitions up by key, in list order.
 */
#include "game/services/achievements_config.h"

#include <nlohmann/json.hpp>

namespace GameServices {

// The pointer aims into the vector, so replacing or growing the list invalidates it.
const AchievementDefinition* AchievementsConfig::GetAchievementByKey(const std::string& key) const {
  for (const AchievementDefinition& d : achievements)
    if (d.key == key) return &d;
  return nullptr;
}

void from_json(const nlohmann::json& j, AchievementsConfig& c) {
  c.achievements = j.value("achievements", std::vector<AchievementDefinition>());
}

}  // namespace GameServices
