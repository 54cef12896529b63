#include "content/content.h"
#include "content/ui_content_kit.h"
#include "engine/ui.h"
#include "game/services/achievement_rewards.h"
#include "game/services/ad_tracking.h"
#include "game/services/game_service_initializer.h"
#include "game/services/telemetra_manager.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/services/time_leaderboard_ui.h"
#include "game/ui/achievement_notice.h"
#include "game/ui/achievement_reporter.h"

namespace {

// Seconds the "new record" notice stays up. The record is set at the death and the game-over
// panel only shows after the continue offer (2 s plus its 3 s countdown), so the default 3 s
// would have hidden the notice before the panel appears.
constexpr float kNoticeSeconds = 8;

void BuildBestTimeDisplay(Scene& scene, DemoRefs& refs) {
  if (!refs.canvas) return;
  SceneObject* panel = refs.canvas->FindChild("GameOver");
  auto find = [&](const char* name) -> SceneObject* {
    SceneObject* o = (panel ? panel : refs.canvas)->FindChild(name);
    if (!o) Log::Warning("BuildServices: no '{}' on the game-over panel", name);
    return o;
  };
  SceneObject* best = find("BestTimeText");
  SceneObject* current = find("CurrentTimeText");
  SceneObject* notice = find("NewBestTimeNotice");
  SceneObject* button = find("LeaderboardButton");

  // On an object that is active from the start: on the panel itself (inactive until the game
  // is over) the display would subscribe to the record event only after the record was set.
  SceneObject& display = scene.CreateObject("BestTimeDisplay", refs.canvas);
  auto* ui = display.AddComponent<TimeLeaderboardUI>();
  ui->bestTimeText = best ? best->GetComponent<Label>() : nullptr;
  ui->currentTimeText = current ? current->GetComponent<Label>() : nullptr;
  ui->newBestTimeNotification = notice;
  ui->notificationDuration = kNoticeSeconds;
  if (Button* b = button ? button->GetComponent<Button>() : nullptr) {
    // The panel's builder gave it the menu's "all leaderboards" handler; this button opens
    // the best-time leaderboard instead, so only the display's handler stays.
    b->RemoveListener(b);
    ui->showLeaderboardButton = b;
  }
}

// A banner over everything else on the canvas, under the HUD's wave and clock.
void BuildAchievementNotice(Scene& scene, DemoRefs& refs) {
  if (!refs.canvas) return;
  SceneObject& holder = scene.CreateObject("AchievementNotice", refs.canvas);
  auto* notice = holder.AddComponent<AchievementNotice>();
  // Along the bottom edge: below the start menu's buttons and the game-over panel (a reward is
  // paid as that panel opens), and over bare ground during a run, clear of the HUD and its clock.
  SceneObject& panel = ui_kit::Rect(holder, "AchievementBanner", {0.5f, 0}, {1000, 76}, {0, 8});
  ui_kit::AddImage(panel, "", ui_kit::kPanel, false);
  notice->text = ui_kit::Text(panel, "AchievementText", {0.5f, 0.5f}, {960, 68}, {0, 0}, "", 44,
                              Color::Yellow(), true);
  notice->panel = &panel;
}

}  // namespace

void BuildServices(Scene& scene, DemoRefs& refs) {
  // The long-lived services are made once, straight in the kept scene where they live (each
  // reload of the game scene runs this again).
  Scene& kept = Engine::KeptScene();
  if (!Scene::FindFirst<TimeLeaderboardManager>(true))
    kept.CreateObject("TimeLeaderboardManager").AddComponent<TimeLeaderboardManager>();
  if (!Scene::FindFirst<GameServiceInitializer>(true)) {
    // Its sign-in starts before its first frame, after these are set.
    auto* init = kept.CreateObject("GameServiceInitializer").AddComponent<GameServiceInitializer>();
    init->useSavedGame = true;
    init->useAchievements = true;
  }
  if (!Scene::FindFirst<TelemetraManager>(true))
    kept.CreateObject("TelemetraManager").AddComponent<TelemetraManager>();
  if (!AchievementRewards::Instance())
    kept.CreateObject("AchievementRewards").AddComponent<AchievementRewards>();
  scene.CreateObject("AdTracking").AddComponent<AdTracking>();
  scene.CreateObject("AchievementReporter").AddComponent<AchievementReporter>();

  BuildBestTimeDisplay(scene, refs);
  BuildAchievementNotice(scene, refs);
}
