// GameCatalogue: what the server knows of the game it serves, read from the game's own assets
// at start: its version, the digest of its assets (a recording must name the same), the
// leaderboards and the achievements of its service resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct BoardInfo {
  std::string id;  // the platform ID the game reports under
  std::string title;
  // The board of the best-time tracker: its scores are run times a replay proves. The server
  // takes submissions only for such boards.
  bool bestTime = false;
};

struct AchievementInfo {
  std::string id;  // platform ID
  std::string key;
  std::string title;
  bool incremental = false;
  int32_t totalSteps = 1;
  std::string rewardId;
  int32_t rewardQuantity = 0;
  bool HasReward() const { return !rewardId.empty() && rewardQuantity >= 1; }
};

struct GameCatalogue {
  std::string gameVersion;
  uint64_t assetsDigest = 0;
  std::string assetsRoot;
  std::vector<BoardInfo> boards;
  std::vector<AchievementInfo> achievements;

  const BoardInfo* Board(const std::string& id) const;
  const AchievementInfo* Achievement(const std::string& id) const;

  // From the assets the engine finds (Assets::Root()). False, with the reason, when the
  // service resources cannot be read.
  static bool Load(GameCatalogue& out, std::string& error);
};

}  // namespace server
