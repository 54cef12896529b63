#include "platform/sdk/game_service_screens.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "content/ui_content_kit.h"
#include "engine/core.h"
#include "engine/ui.h"
#include "game/services/time_leaderboard_manager.h"
#include "platform/sdk/game_service_stand_in.h"

using namespace ui_kit;

namespace {

constexpr Vec2 kPanelSize{1200, 980};
constexpr float kRowTop = -200;  // first row, from the panel's top
constexpr float kRowStep = 84;
constexpr int kMaxRows = 8;
constexpr Color kMuted{1, 1, 1, 0.65f};
constexpr Color kBarBack{1, 1, 1, 0.15f};
constexpr Color kBarFill{0.98f, 0.78f, 0.2f, 1};

float RowY(int row) { return kRowTop - kRowStep * static_cast<float>(row); }

}  // namespace

GameServiceScreens::~GameServiceScreens() { Close(); }

GameServiceScreens::Screen GameServiceScreens::Current() const {
  return root_ ? screen_ : Screen::None;
}

void GameServiceScreens::Close() {
  if (SceneObject* root = root_.Get()) Destroy(*root);
  root_.Set(nullptr);
  screen_ = Screen::None;
  leaderboardId_.clear();
}

SceneObject& GameServiceScreens::Open(Screen screen, const std::string& title) {
  Close();
  SceneObject& root = Engine::ActiveScene().CreateObject("GameServiceScreen");
  KeepAcrossLoads(root);  // a scene load behind the screen leaves it up
  root.AddComponent<Canvas>()->sortOrder = kSortOrder;
  Backdrop(root);
  root_.Set(&root);
  screen_ = screen;

  SceneObject& panel = Rect(root, "GameServicePanel", {0.5f, 0.5f}, kPanelSize);
  AddImage(panel, "", kPanel);
  Text(panel, "GameServiceTitle", {0.5f, 1}, {1100, 90}, {0, -30}, title, 64, Color::Yellow(),
       true);
  const std::string who =
      service_.IsAuthenticated() ? "Signed in as " + service_.PlayerName() : "Not signed in";
  Text(panel, "GameServicePlayer", {0.5f, 1}, {1100, 50}, {0, -115}, who, 32, kMuted);

  // The click may come after the service is gone; the weak reference keeps that harmless.
  std::weak_ptr<GameServiceStandIn> service = service_.weak_from_this();
  MakeButton(panel, "GameServiceCloseButton", {0.5f, 0}, {320, 100}, {0, 40},
             {.caption = "CLOSE", .shortcut = "Esc", .color = kButtonDark}, [service] {
               if (auto s = service.lock()) s->Screens().Close();
             });
  return panel;
}

void GameServiceScreens::ShowLeaderboardList() {
  SceneObject& panel = Open(Screen::LeaderboardList, "LEADERBOARDS");
  const auto& boards = service_.GetCatalogue().leaderboards;
  std::weak_ptr<GameServiceStandIn> service = service_.weak_from_this();
  const int rows = std::min<int>(static_cast<int>(boards.size()), kMaxRows);
  for (int i = 0; i < rows; ++i) {
    const std::string id = boards[static_cast<size_t>(i)].id;
    const std::vector<GameServiceStandIn::ScoreEntry> scores = service_.Scores(id);
    const std::string best = scores.empty()
                                 ? "--:--"
                                 : TimeLeaderboardManager::FormatTimeSimple(static_cast<float>(
                                       static_cast<double>(scores.front().score) / 1000.0));
    MakeButton(panel, fmt::format("GameServiceLeaderboardRow{}", i), {0.5f, 1}, {1000, 72},
               {0, RowY(i)},
               {.caption = boards[static_cast<size_t>(i)].title + "   " + best,
                .shortcut = i == 0 ? "Enter" : "",  // so Enter acts before any focus
                .color = kButton,
                .fontSize = 40},
               [service, id] {
                 if (auto s = service.lock()) s->Screens().ShowLeaderboard(id);
               });
  }
  if (boards.empty())
    Text(panel, "GameServiceEmpty", {0.5f, 1}, {1000, 60}, {0, RowY(0)}, "No leaderboards", 40,
         kMuted);
}

void GameServiceScreens::ShowLeaderboard(const std::string& leaderboardId) {
  std::string title = leaderboardId;
  for (const auto& l : service_.GetCatalogue().leaderboards)
    if (l.id == leaderboardId) title = l.title;
  SceneObject& panel = Open(Screen::Leaderboard, title);
  leaderboardId_ = leaderboardId;

  const std::vector<GameServiceStandIn::ScoreEntry> scores = service_.Scores(leaderboardId);
  const int rows = std::min<int>(static_cast<int>(scores.size()), kMaxRows);
  for (int i = 0; i < rows; ++i) {
    const auto& entry = scores[static_cast<size_t>(i)];
    const bool mine = entry.playerId == service_.PlayerId();
    const Color color = mine ? Color::Yellow() : kText;
    SceneObject& row =
        Rect(panel, fmt::format("GameServiceScoreRow{}", i), {0.5f, 1}, {1000, 72}, {0, RowY(i)});
    AddImage(row, "", mine ? Color{1, 1, 1, 0.12f} : Color{1, 1, 1, 0.05f}, false);
    Text(row, "Rank", {0, 0.5f}, {100, 60}, {20, 0}, fmt::format("{}.", i + 1), 40, color, true,
         Label::Align::Left);
    Text(row, "Name", {0, 0.5f}, {600, 60}, {130, 0}, entry.displayName, 40, color, false,
         Label::Align::Left);
    Text(row, "Score", {1, 0.5f}, {260, 60}, {-20, 0},
         TimeLeaderboardManager::FormatTimeSimple(
             static_cast<float>(static_cast<double>(entry.score) / 1000.0)),
         40, color, true, Label::Align::Right);
  }
  if (scores.empty())
    Text(panel, "GameServiceEmpty", {0.5f, 1}, {1000, 60}, {0, RowY(0)}, "No scores yet", 40,
         kMuted);
}

void GameServiceScreens::ShowAchievements() {
  SceneObject& panel = Open(Screen::Achievements, "ACHIEVEMENTS");
  const auto& list = service_.GetCatalogue().achievements;
  const int rows = std::min<int>(static_cast<int>(list.size()), kMaxRows);
  for (int i = 0; i < rows; ++i) {
    const auto& info = list[static_cast<size_t>(i)];
    const GameServiceStandIn::Progress p = service_.AchievementProgress(info.id);
    SceneObject& row = Rect(panel, fmt::format("GameServiceAchievementRow{}", i), {0.5f, 1},
                            {1000, 76}, {0, RowY(i)});
    AddImage(row, "", p.unlocked ? Color{0.98f, 0.78f, 0.2f, 0.18f} : Color{1, 1, 1, 0.05f}, false);
    Text(row, "Title", {0, 1}, {640, 40}, {20, -4}, info.title, 34,
         p.unlocked ? Color::Yellow() : kText, true, Label::Align::Left);
    Text(row, "Description", {0, 0}, {640, 32}, {20, 4}, info.description, 24, kMuted, false,
         Label::Align::Left);
    const std::string state = p.unlocked ? "UNLOCKED"
                              : info.incremental
                                  ? fmt::format("{} / {}", p.currentSteps, info.totalSteps)
                                  : fmt::format("{:.0f}%", p.percent);
    Text(row, "State", {1, 1}, {300, 40}, {-20, -4}, state, 30, kText, true, Label::Align::Right);
    Image(row, "BarBack", {1, 0}, {300, 14}, {-20, 12}, "", kBarBack);
    UiImage* bar = Image(row, "Bar", {1, 0}, {300, 14}, {-20, 12}, "", kBarFill);
    bar->fill = UiImage::Fill::Horizontal;
    bar->fillAmount = static_cast<float>(std::clamp(p.percent / 100.0, 0.0, 1.0));
  }
  if (list.empty())
    Text(panel, "GameServiceEmpty", {0.5f, 1}, {1000, 60}, {0, RowY(0)}, "No achievements", 40,
         kMuted);
}
