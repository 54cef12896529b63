// LeaderboardDefinition: one leaderboard as the game knows it, mapping the game's own key to
// the platform IDs.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace GameServices {

struct LeaderboardDefinition {
  std::string key;        // the game's internal key
  std::string androidId;  // ID on the Android game service
  std::string iosId;      // ID on the iOS game service (not read)

  const std::string& GetCurrentPlatformId() const { return androidId; }
};

// "key" is required; the IDs may be left out.
void from_json(const nlohmann::json& j, LeaderboardDefinition& d);

}  // namespace GameServices
