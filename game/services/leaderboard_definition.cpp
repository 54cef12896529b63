/*
 * Fills a definition from JSON; a missing key throws, while an absent ID becomes an empty string.
 */
#include "game/services/leaderboard_definition.h"

#include <nlohmann/json.hpp>

namespace GameServices {

void from_json(const nlohmann::json& j, LeaderboardDefinition& d) {
  j.at("key").get_to(d.key);
  d.androidId = j.value("androidId", std::string());
  d.iosId = j.value("iosId", std::string());
}

}  // namespace GameServices
