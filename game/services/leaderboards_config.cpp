/*
 * Reads the leaderboard list from JSON, empty when the entry is absent, and searches it in order.
 */
#include "game/services/leaderboards_config.h"

#include <nlohmann/json.hpp>

namespace GameServices {

// The result points into the vector, so changing leaderboards can invalidate it.
const LeaderboardDefinition* LeaderboardsConfig::GetLeaderboardByKey(const std::string& key) const {
  for (const LeaderboardDefinition& d : leaderboards)
    if (d.key == key) return &d;
  return nullptr;
}

void from_json(const nlohmann::json& j, LeaderboardsConfig& c) {
  c.leaderboards = j.value("leaderboards", std::vector<LeaderboardDefinition>());
}

}  // namespace GameServices
