/*
 * Draws the local game service's leaderboard and achievement screens from engine UI, reading their
 * contents from the service's catalogue, scores and progress. The Show methods go through Open,
 * which tears down the previous screen and returns a fresh panel to put rows on; button clicks
 * come back through a weak reference to the service. A leaderboard takes one of two paths: the
 * plain one builds rows with their text, while the shared one makes empty rows and fills them,
 * first from this device's scores and again when the fetch answers. The generation counter raised
 * by Open ties such an answer to the screen that asked for it.
 */
#include "platform/sdk/game_service_screens.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "content/ui_content_kit.h"
#include "engine/core.h"
#include "engine/ui.h"
#include "platform/sdk/game_service_stand_in.h"

using namespace ui_kit;

namespace {

constexpr Vec2 kPanelSize{1200, 980};
constexpr float kRowTop = -200;  // first row, from the panel's top
constexpr float kRowStep = 84;
// Longer lists are cut to this many rows; there is no scrolling or paging.
constexpr int kMaxRows = 8;
constexpr Color kMuted{1, 1, 1, 0.65f};
constexpr Color kBarBack{1, 1, 1, 0.15f};
constexpr Color kBarFill{0.98f, 0.78f, 0.2f, 1};

// Offsets are negative because rows are placed down from the panel's top edge: row 0 is at -200
// and row 7, the last that kMaxRows allows, at -200 - 84 * 7 = -788.
float RowY(int row) { return kRowTop - kRowStep * static_cast<float>(row); }

// A time score (milliseconds) as the service shows it: minutes and whole seconds.
std::string TimeScore(int64_t milliseconds) {
  // Integer division drops the part second, so 61999 ms reads 01:01, and a negative score shows as
  // 00:00. Minutes are not carried into hours: 3725000 ms reads 62:05.
  const int64_t seconds = std::clamp<int64_t>(milliseconds / 1000, 0,
                                              std::numeric_limits<int32_t>::max());
  return fmt::format("{:02d}:{:02d}", seconds / 60, seconds % 60);
}

}  // namespace

GameServiceScreens::~GameServiceScreens() { Close(); }

GameServiceScreens::Screen GameServiceScreens::Current() const {
  // screen_ alone is not enough: when the root goes away by other means than Close, root_ turns
  // empty while screen_ keeps its old value.
  return root_ ? screen_ : Screen::None;
}

// May be called with nothing open, as Open and the destructor do. The label and row pointers refer
// to objects under the root, so they are dropped together with it; a stale one would be written to
// by the next FillSharedRows.
void GameServiceScreens::Close() {
  if (SceneObject* root = root_.Get()) Destroy(*root);
  root_.Set(nullptr);
  statusLabel_ = nullptr;
  rows_.clear();
  screen_ = Screen::None;
  leaderboardId_.clear();
}

SceneObject& GameServiceScreens::Open(Screen screen, const std::string& title) {
  Close();
  // An answer asked for by the earlier screen no longer matches, even when the same leaderboard is
  // opened again.
  ++generation_;
  rows_.clear();
  SceneObject& root = Engine::ActiveScene().CreateObject("GameServiceScreen");
  KeepAcrossLoads(root);  // a scene load behind the screen leaves it up
  root.AddComponent<Canvas>()->sortOrder = kSortOrder;
  Backdrop(root);
  root_.Set(&root);
  screen_ = screen;

  SceneObject& panel = Rect(root, "GameServicePanel", {0.5f, 0.5f}, kPanelSize);
  // Opaque, unlike the game's own panels: it opens over them (the game-over panel's title and
  // times showed through its rows).
  AddImage(panel, "", {kPanel.r, kPanel.g, kPanel.b, 1});
  Text(panel, "GameServiceTitle", {0.5f, 1}, {1100, 90}, {0, -30}, title, 64, Color::Yellow(),
       true);
  const std::string who =
      service_.IsAuthenticated() ? "Signed in as " + service_.PlayerName() : "Not signed in";
  // Kept because a shared leaderboard later writes its own state over this line.
  statusLabel_ = Text(panel, "GameServicePlayer", {0.5f, 1}, {1100, 50}, {0, -115}, who, 32, kMuted);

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
    // Copied, since the click handler below runs long after this call has returned.
    const std::string id = boards[static_cast<size_t>(i)].id;
    const std::vector<GameServiceStandIn::ScoreEntry> scores = service_.Scores(id);
    // Scores come sorted with the highest first, so the front one is the best of all players on
    // this device.
    const std::string best = scores.empty() ? "--:--" : TimeScore(scores.front().score);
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

  // The game has no button of its own for the achievements: they are reached from here, as on
  // a phone's games app, or the player would never see their screen.
  const auto& achievements = service_.GetCatalogue().achievements;
  // Counts over the whole catalogue, not just the rows that the achievements screen has room for.
  const auto unlocked = std::count_if(achievements.begin(), achievements.end(), [&](const auto& a) {
    return service_.AchievementProgress(a.id).unlocked;
  });
  // Sits one row below the last board, or below the "No leaderboards" line when there are none,
  // hence the max with 1. With 3 boards that is RowY(3) - 24 = -452 - 24 = -476.
  MakeButton(panel, "GameServiceAchievementsButton", {0.5f, 1}, {1000, 72},
             {0, RowY(std::max(rows, 1)) - 24},
             {.caption = fmt::format("Achievements   {} / {}", unlocked, achievements.size()),
              .shortcut = "A",
              .color = kButtonDark,
              .fontSize = 40},
             [service] {
               if (auto s = service.lock()) s->Screens().ShowAchievements();
             });
}

void GameServiceScreens::ShowLeaderboard(const std::string& leaderboardId) {
  // An id that the catalogue does not know still opens a screen, with the id itself as its title.
  std::string title = leaderboardId;
  for (const auto& l : service_.GetCatalogue().leaderboards)
    if (l.id == leaderboardId) title = l.title;
  SceneObject& panel = Open(Screen::Leaderboard, title);
  // Set after Open, whose call to Close clears it.
  leaderboardId_ = leaderboardId;
  if (shared_) {
    ShowSharedLeaderboard(panel, leaderboardId);
    return;
  }

  const std::vector<GameServiceStandIn::ScoreEntry> scores = service_.Scores(leaderboardId);
  const int rows = std::min<int>(static_cast<int>(scores.size()), kMaxRows);
  for (int i = 0; i < rows; ++i) {
    const auto& entry = scores[static_cast<size_t>(i)];
    const bool mine = entry.playerId == service_.PlayerId();
    const Color color = mine ? Color::Yellow() : kText;
    SceneObject& row =
        Rect(panel, fmt::format("GameServiceScoreRow{}", i), {0.5f, 1}, {1000, 72}, {0, RowY(i)});
    AddImage(row, "", mine ? Color{1, 1, 1, 0.12f} : Color{1, 1, 1, 0.05f}, false);
    // The rank is the place in the sorted list, so equal scores still get successive numbers.
    Text(row, "Rank", {0, 0.5f}, {100, 60}, {20, 0}, fmt::format("{}.", i + 1), 40, color, true,
         Label::Align::Left);
    Text(row, "Name", {0, 0.5f}, {600, 60}, {130, 0}, entry.displayName, 40, color, false,
         Label::Align::Left);
    Text(row, "Score", {1, 0.5f}, {260, 60}, {-20, 0},
         TimeScore(entry.score),
         40, color, true, Label::Align::Right);
  }
  if (scores.empty())
    Text(panel, "GameServiceEmpty", {0.5f, 1}, {1000, 60}, {0, RowY(0)}, "No scores yet", 40,
         kMuted);
}

// Rows follow the catalogue's order, whatever the progress. An achievement that has none stored
// still gets its row, from a default Progress.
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
    // Being unlocked wins over the kind of achievement. Otherwise an incremental one shows its
    // steps, such as "3 / 10", and a plain one its percentage rounded to a whole number, so 49.6
    // reads "50%".
    const std::string state = p.unlocked ? "UNLOCKED"
                              : info.incremental
                                  ? fmt::format("{} / {}", p.currentSteps, info.totalSteps)
                                  : fmt::format("{:.0f}%", p.percent);
    Text(row, "State", {1, 1}, {300, 40}, {-20, -4}, state, 30, kText, true, Label::Align::Right);
    Image(row, "BarBack", {1, 0}, {300, 14}, {-20, 12}, "", kBarBack);
    UiImage* bar = Image(row, "Bar", {1, 0}, {300, 14}, {-20, 12}, "", kBarFill);
    bar->fill = UiImage::Fill::Horizontal;
    // The bar has the size of its background and only this fraction shortens it: 3 of 10 steps are
    // stored as 30 percent and fill 0.3 of the width.
    bar->fillAmount = static_cast<float>(std::clamp(p.percent / 100.0, 0.0, 1.0));
  }
  if (list.empty())
    Text(panel, "GameServiceEmpty", {0.5f, 1}, {1000, 60}, {0, RowY(0)}, "No achievements", 40,
         kMuted);
}

// Takes effect from the next ShowLeaderboard; a board already on display stays as it is. An empty
// `fetch` still switches to the shared layout, and nothing here switches back.
void GameServiceScreens::UseSharedBoards(BoardFetch fetch) {
  shared_ = true;
  fetch_ = std::move(fetch);
}

void GameServiceScreens::ShowSharedLeaderboard(SceneObject& panel,
                                               const std::string& leaderboardId) {
  // The top rows, and a last one for the player when they rank below them.
  for (int i = 0; i < kMaxRows; ++i) {
    // A little closer than the local screen's rows: the last one must clear the close button.
    SceneObject& row = Rect(panel, fmt::format("GameServiceScoreRow{}", i), {0.5f, 1}, {1000, 66},
                            {0, kRowTop - 76.0f * static_cast<float>(i)});
    // Starts with a transparent back and empty texts, so a row without a score is not seen until
    // FillSharedRows colours it.
    RowView v;
    v.back = AddImage(row, "", Color{1, 1, 1, 0}, false);
    v.rank = Text(row, "Rank", {0, 0.5f}, {140, 60}, {20, 0}, "", 40, kText, true,
                  Label::Align::Left);
    v.name = Text(row, "Name", {0, 0.5f}, {560, 60}, {170, 0}, "", 40, kText, false,
                  Label::Align::Left);
    v.score = Text(row, "Score", {1, 0.5f}, {260, 60}, {-20, 0}, "", 40, kText, true,
                   Label::Align::Right);
    rows_.push_back(v);
  }
  // The callback below holds its own copy, so an offline answer shows the scores as they were when
  // the screen opened.
  std::vector<SharedBoardRow> local;
  int64_t rank = 0;
  for (const GameServiceStandIn::ScoreEntry& e : service_.Scores(leaderboardId))
    local.push_back({++rank, e.displayName, e.score, e.playerId == service_.PlayerId()});
  if (!fetch_) {
    FillSharedRows(local, "This device's scores");
    return;
  }
  // Filled before asking, so that an answer arriving during the call itself is not overwritten by
  // the waiting text.
  FillSharedRows(local, "This device's scores; asking the server for the shared board...");
  std::weak_ptr<GameServiceStandIn> service = service_.weak_from_this();
  const int generation = generation_;
  fetch_(leaderboardId, [service, generation, local](const std::optional<SharedBoard>& board) {
    auto s = service.lock();
    if (!s) return;
    GameServiceScreens& screens = s->Screens();
    // Both checks are needed. The generation tells of a screen that another has replaced; Current
    // tells of one closed with nothing opened since, because Close leaves the generation as it is.
    if (screens.generation_ != generation || screens.Current() != Screen::Leaderboard) return;
    if (!board) {
      screens.FillSharedRows(local, "Offline: this device's scores");
      return;
    }
    std::vector<SharedBoardRow> rows = board->top;
    const bool meShown =
        std::any_of(rows.begin(), rows.end(), [](const SharedBoardRow& r) { return r.mine; });
    // The player's own row is added only when the top rows lack it. With 8 top rows and the player
    // ranked 42, the list is cut to 7 and rank 42 becomes the eighth; with 3 top rows all of them
    // stay and the player's comes fourth.
    if (board->me && !meShown) {
      rows.resize(std::min<size_t>(rows.size(), kMaxRows - 1));
      rows.push_back(*board->me);
    }
    screens.FillSharedRows(rows, board->me ? fmt::format("Shared board: you are #{}",
                                                          board->me->rank)
                                           : std::string("Shared board: no time of yours yet"));
  });
}

// Rewrites the texts and colours of the rows already made and creates no objects, so it can run
// again for each new state of the board. Entries beyond the rows on screen are ignored.
void GameServiceScreens::FillSharedRows(const std::vector<SharedBoardRow>& rows,
                                        const std::string& status) {
  if (statusLabel_) statusLabel_->text = status;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const RowView& v = rows_[i];
    // Wipes what an earlier fill left behind, as when five local scores give way to a shared board
    // of two.
    if (i >= rows.size()) {
      v.back->color = Color{1, 1, 1, 0};
      v.rank->text = v.name->text = v.score->text = "";
      continue;
    }
    const SharedBoardRow& r = rows[i];
    const Color color = r.mine ? Color::Yellow() : kText;
    v.back->color = r.mine ? Color{1, 1, 1, 0.12f} : Color{1, 1, 1, 0.05f};
    v.rank->text = fmt::format("{}.", r.rank);
    v.name->text = r.displayName;
    v.score->text = TimeScore(r.score);
    v.rank->color = v.name->color = v.score->color = color;
  }
  // Comes after the loop, which has just blanked this row along with the others.
  if (rows.empty() && !rows_.empty()) rows_[0].name->text = "No scores yet";
}
