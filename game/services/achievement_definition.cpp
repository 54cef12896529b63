/*
 * Converts one achievement definition to and from JSON. Reading insists on "key" and fills in
 * defaults for the rest, while writing puts out every member, defaults included.
 */
#include "game/services/achievement_definition.h"

#include <nlohmann/json.hpp>

#include "engine/json_fields.h"

namespace GameServices {

void from_json(const nlohmann::json& j, AchievementDefinition& d) {
  // Throws when "key" is missing, before any other member of `d` is touched.
  j.at("key").get_to(d.key);
  d.title = j.value("title", std::string());
  d.androidId = j.value("androidId", std::string());
  d.iosId = j.value("iosId", std::string());
  d.isIncremental = j.value("isIncremental", false);
  // Set before the read, so a reused `d` does not keep an earlier entry's count when the member is
  // absent.
  d.maxSteps = 1;
  JsonFields::Read(j, "maxSteps", d.maxSteps);
  d.rewardId = j.value("rewardId", std::string());
  d.rewardQuantity = 0;
  JsonFields::Read(j, "rewardQuantity", d.rewardQuantity);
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
