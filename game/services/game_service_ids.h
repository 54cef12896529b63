// GameServiceIds: the game service's IDs that code refers to, values of the deployment.
#pragma once

struct GameServiceIds {
  // The best-time leaderboard; also the key the best-time tracker reports under, so the
  // leaderboards resource holds an entry with this key.
  static constexpr const char* leaderboard_best_time_ever = "CgkI8J3k9ZkYEAIQAQ";
};
