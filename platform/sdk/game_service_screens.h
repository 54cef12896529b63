// GameServiceScreens: the local game service's own screens — the list of leaderboards, one
// leaderboard with its scores shown as times, the achievements with their progress — built as
// engine UI panels on a kept object whose canvas draws above the game. One screen at a time;
// each has a close button ("GameServiceCloseButton", shortcut Esc).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "platform/sdk/online_sync.h"

class GameServiceStandIn;
class Label;
class SceneObject;
class UiImage;

class GameServiceScreens {
 public:
  enum class Screen { None, LeaderboardList, Leaderboard, Achievements };
  static constexpr int kSortOrder = 1000;

  explicit GameServiceScreens(GameServiceStandIn& service) : service_(service) {}
  ~GameServiceScreens();
  GameServiceScreens(const GameServiceScreens&) = delete;
  GameServiceScreens& operator=(const GameServiceScreens&) = delete;

  // An online service: a leaderboard screen shows the shared board, asked for when the screen
  // opens, with the player's own rank. Its rows are made whatever comes back and filled in
  // when the answer does, so the objects of the screen never depend on the network (a replay
  // of the session builds the same ones). Until then, or with no `fetch` (a replay), they show
  // this device's scores.
  using BoardFetch = std::function<void(
      const std::string& leaderboardId, std::function<void(const std::optional<SharedBoard>&)>)>;
  void UseSharedBoards(BoardFetch fetch);
  bool SharedBoards() const { return shared_; }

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

  void ShowSharedLeaderboard(SceneObject& panel, const std::string& leaderboardId);
  void FillSharedRows(const std::vector<SharedBoardRow>& rows, const std::string& status);

  struct RowView {
    UiImage* back;
    Label *rank, *name, *score;
  };

  GameServiceStandIn& service_;
  bool shared_ = false;
  BoardFetch fetch_;
  int generation_ = 0;  // one per screen opened: a late answer finds its screen gone
  Label* statusLabel_ = nullptr;
  std::vector<RowView> rows_;  // of the shared board on display
  Ref<SceneObject> root_;
  Screen screen_ = Screen::None;
  std::string leaderboardId_;
};
