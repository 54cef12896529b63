// LeaderboardsConfig: the leaderboard definitions, loaded from the resource
// "GameServicesLeaderboards".
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "game/services/leaderboard_definition.h"

namespace GameServices {

struct LeaderboardsConfig {
  static constexpr const char* kResourceName = "resources/GameServicesLeaderboards";

  std::vector<LeaderboardDefinition> leaderboards;

  // The first definition whose key equals `key` exactly, or null.
  const LeaderboardDefinition* GetLeaderboardByKey(const std::string& key) const;
};

void from_json(const nlohmann::json& j, LeaderboardsConfig& c);

}  // namespace GameServices
