#include "game/services/achievement_definition.h"

#include <nlohmann/json.hpp>

#include "engine/assets.h"

namespace GameServices {

void from_json(const nlohmann::json& j, AchievementDefinition& d) {
  j.at("key").get_to(d.key);
  d.title = j.value("title", std::string());
  d.androidId = j.value("androidId", std::string());
  d.iosId = j.value("iosId", std::string());
  d.isIncremental = j.value("isIncremental", false);
  d.maxSteps = Assets::IntField<int32_t>(j, "maxSteps", 1);
  d.rewardId = j.value("rewardId", std::string());
  d.rewardQuantity = Assets::IntField<int32_t>(j, "rewardQuantity", 0);
}

void to_json(nlohmann::json& j, const AchievementDefinition& d) {
  j = nlohmann::json{{"key", d.key},
                     {"title", d.title},
                     {"androidId", d.androidId},
                     {"iosId", d.iosId},
                     {"isIncremental", d.isIncremental},
                     {"maxSteps", d.maxSteps},
                     {"rewardId", d.rewardId},
                     {"rewardQuantity", d.rewardQuantity}};
}

}  // namespace GameServices
