// GameServiceScreens: the local game service's own screens — the list of leaderboards, one
// leaderboard with its scores shown as times, the achievements with their progress — built as
// engine UI panels on a kept object whose canvas draws above the game. One screen at a time;
// each has a close button ("GameServiceCloseButton", shortcut Esc).
#pragma once

#include <string>

#include "engine/ref.h"

class GameServiceStandIn;
class SceneObject;

class GameServiceScreens {
 public:
  enum class Screen { None, LeaderboardList, Leaderboard, Achievements };
  static constexpr int kSortOrder = 1000;

  explicit GameServiceScreens(GameServiceStandIn& service) : service_(service) {}
  ~GameServiceScreens();
  GameServiceScreens(const GameServiceScreens&) = delete;
  GameServiceScreens& operator=(const GameServiceScreens&) = delete;

  void ShowLeaderboardList();
  void ShowLeaderboard(const std::string& leaderboardId);
  void ShowAchievements();
  void Close();

  // The screen on display (None once closed or torn down with its scene).
  Screen Current() const;
  // The leaderboard on display, for Screen::Leaderboard.
  const std::string& CurrentLeaderboard() const { return leaderboardId_; }
  SceneObject* Root() const { return root_.Get(); }

 private:
  // A fresh screen replacing the one on display; returns its panel.
  SceneObject& Open(Screen screen, const std::string& title);

  GameServiceStandIn& service_;
  Ref<SceneObject> root_;
  Screen screen_ = Screen::None;
  std::string leaderboardId_;
};
