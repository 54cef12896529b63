// The game-service resources: achievement and leaderboard definitions (the first byte picks
// which), through the same typed loader the game uses.
#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "game/services/achievements_config.h"
#include "game/services/leaderboards_config.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto j = nlohmann::json::parse(fuzz::Text(data + 1, size - 1), nullptr, false);
  if (j.is_discarded()) return 0;
  std::string error;
  if (data[0] % 2 == 0) {
    GameServices::AchievementsConfig c;
    if (Assets::FromJson(j, c, "fuzz", &error)) c.GetAchievementByKey("first");
  } else {
    GameServices::LeaderboardsConfig c;
    if (Assets::FromJson(j, c, "fuzz", &error)) c.GetLeaderboardByKey("best");
  }
  return 0;
}
