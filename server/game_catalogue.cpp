/*
 * Builds the server's view of the game from the game's own assets and answers lookups by platform
 * ID. Load fills a local catalogue and moves it into `out` as its last step, so a failure leaves
 * the caller's object untouched. Each service resource is read twice, as the typed config for IDs
 * and rules and as raw JSON for the titles.
 */
#include "server/game_catalogue.h"

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/replay_recorder.h"
#include "engine/version.h"
#include "game/services/achievements_config.h"
#include "game/services/game_service_ids.h"
#include "game/services/leaderboards_config.h"

namespace server {

// Null when no board has this ID; otherwise a pointer into `boards`, good until that vector
// changes.
const BoardInfo* GameCatalogue::Board(const std::string& id) const {
  for (const BoardInfo& b : boards)
    if (b.id == id) return &b;
  return nullptr;
}

const AchievementInfo* GameCatalogue::Achievement(const std::string& id) const {
  for (const AchievementInfo& a : achievements)
    if (a.id == id) return &a;
  return nullptr;
}

bool GameCatalogue::Load(GameCatalogue& out, std::string& error) {
  GameCatalogue c;
  c.gameVersion = kGameVersion;
  c.assetsRoot = Assets::Root();
  c.assetsDigest = ReplayRecorder::FolderDigest(c.assetsRoot);
  // A zero digest is taken as an empty or absent folder, which ends the load before the configs
  // are read.
  if (c.assetsDigest == 0) {
    error = "no game assets in " + c.assetsRoot;
    return false;
  }

  // The typed configs check the definitions as the game does; titles are display-only extras.
  GameServices::LeaderboardsConfig boards;
  nlohmann::json boardsJson;
  if (!Assets::Load(GameServices::LeaderboardsConfig::kResourceName, boards, &error) ||
      !Assets::LoadJson(GameServices::LeaderboardsConfig::kResourceName, boardsJson, &error))
    return false;
  // The best-time tracker reports under this key (its default; no scene sets another); the
  // board is that key's platform ID.
  const GameServices::LeaderboardDefinition* bestTime =
      boards.GetLeaderboardByKey(GameServiceIds::leaderboard_best_time_ever);
  for (size_t i = 0; i < boards.leaderboards.size(); ++i) {
    const auto& d = boards.leaderboards[i];
    // Without a platform ID nothing could address the board; of two definitions sharing one, the
    // first is kept.
    if (d.androidId.empty() || c.Board(d.androidId)) continue;
    // The shared index pairs each typed definition with its raw entry, so both reads must keep the
    // file's order.
    const nlohmann::json& raw = boardsJson["leaderboards"][i];
    c.boards.push_back({d.androidId, raw.value("title", d.key),
                        bestTime && bestTime->androidId == d.androidId});
  }

  GameServices::AchievementsConfig achievements;
  nlohmann::json achievementsJson;
  if (!Assets::Load(GameServices::AchievementsConfig::kResourceName, achievements, &error) ||
      !Assets::LoadJson(GameServices::AchievementsConfig::kResourceName, achievementsJson, &error))
    return false;
  for (size_t i = 0; i < achievements.achievements.size(); ++i) {
    const auto& d = achievements.achievements[i];
    if (d.androidId.empty() || c.Achievement(d.androidId)) continue;
    const nlohmann::json& raw = achievementsJson["achievements"][i];
    // A step count of 0 or less becomes 1, and a missing title falls back to the key.
    c.achievements.push_back({d.androidId, d.key, raw.value("title", d.key), d.isIncremental,
                              d.maxSteps < 1 ? 1 : d.maxSteps, d.rewardId, d.rewardQuantity});
  }
  out = std::move(c);
  return true;
}

}  // namespace server
