#include "game/autoplay/attract_mode.h"

#include "engine/throwaway_session.h"
#include "engine/ui.h"
#include "game/ads/ads_controller.h"
#include "game/autoplay/auto_player.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/achievement_reporter.h"
#include "game/ui/menu_manager.h"

namespace {

bool ConsentStepWaiting() {
  const AdsController* ads = AdsController::Instance;
  return ads && ads->ConsentStepRunning();
}

bool OnStartMenu() {
  const MenuManager* mm = MenuManager::Instance;
  const GameManager* gm = GameManager::Instance;
  return mm && gm && gm->State == GameState::Menu && mm->StartUI && mm->StartUI->IsActive() &&
         !(mm->Shop && mm->Shop->IsActive());
}

// A demo earns the player no achievement.
void ReportAchievements(bool on) {
  if (auto* reporter = Scene::FindFirst<AchievementReporter>(true)) reporter->SetEnabled(on);
}

}  // namespace

AutoPlayer* AttractMode::Bot() {
  if (!bot_) bot_ = GetComponent<AutoPlayer>();
  return bot_;
}

bool AttractMode::MenuIdle() {
  if (!OnStartMenu() || ConsentStepWaiting()) return false;
  if (!play_) {
    SceneObject* o = Scene::FindByName("PlayButton");
    play_.Set(o ? o->GetComponent<Button>() : nullptr);
  }
  // A dialog, popup or SDK screen over the menu takes the tap its Play button would get.
  const Button* play = play_.Get();
  return play && UiInput::ButtonAt(UiRect::RectOf(play->Object()).Center()) == play;
}

void AttractMode::OnCreate() {
  // The demo's caption, above the game's own UI and below the SDK overlays.
  SceneObject& root = Object().CreateChild("DemoCaption");
  root.AddComponent<Canvas>()->sortOrder = 900;
  SceneObject& text = root.CreateChild("DemoText");
  text.AddComponent<UiRect>()->Place({0.5f, 0}, {1200, 90}, {0, 40});
  caption_ = text.AddComponent<Label>();
  caption_->text = "DEMO - TAP TO PLAY";
  caption_->fontSize = 52;
  caption_->bold = true;
  caption_->color = {1, 1, 1, 0.9f};
  captionRoot_ = &root;
  root.SetActive(false);
  if (AutoPlayer* bot = Bot()) bot->SetEnabled(false);
  lastInput_ = Time::UnscaledNow();
}

void AttractMode::OnFrame() {
  AutoPlayer* bot = Bot();
  if (!bot) return;
  const double now = Time::UnscaledNow();
  // Input the bot did not make is the player's. Counted as dispatched, so that a replay (which
  // feeds the recorded events in place of the queued ones) ends the demo where the recording did.
  const uint64_t others = UiInput::DispatchedCount() - bot->EventsDispatched();
  if (others != othersSeen_) {
    othersSeen_ = others;
    lastInput_ = now;
    if (demo_) {
      StopDemo();
      return;
    }
  }

  if (!demo_) {
    if (!MenuIdle()) {
      menuSince_ = -1;
      return;
    }
    if (menuSince_ < 0) menuSince_ = now;
    const double idleSince = lastInput_ > menuSince_ ? lastInput_ : menuSince_;
    if (idleSeconds > 0 && now - idleSince >= idleSeconds) StartDemo();
    return;
  }

  // A demo run is no run of the player's: its time is never a record.
  if (TimeLeaderboardManager* t = TimeLeaderboardManager::Instance(); t && t->IsTrackingTime())
    t->ResetTimeTracking();
  const GameManager* gm = GameManager::Instance;
  const uint32_t scene = gm ? gm->Object().Id() : 0;
  // Someone reloaded the scene under the demo, or a consent form came up: it is the player's.
  if (scene != demoScene_ || ConsentStepWaiting()) {
    StopDemo();
    return;
  }
  if (gm->State == GameState::GameOver && deathAt_ < 0) deathAt_ = now;
  if ((deathAt_ >= 0 && now - deathAt_ >= afterDeathSeconds) || now - demoStarted_ >= demoSeconds)
    StopDemo();
}

void AttractMode::StartDemo() {
  AutoPlayer* bot = Bot();
  demo_ = true;
  ++demos_;
  demoStarted_ = Time::UnscaledNow();
  deathAt_ = -1;
  demoScene_ = GameManager::Instance ? GameManager::Instance->Object().Id() : 0;
  ThrowawaySession::Begin();
  bot->options.buyPowerUps = false;
  bot->options.continueWithAd = false;
  bot->options.continueWithGems = false;
  bot->options.restartAfterGameOver = false;
  bot->options.seed = bot->options.seed * 6364136223846793005ull + 1442695040888963407ull;
  bot->SetEnabled(true);
  ReportAchievements(false);
  captionRoot_->SetActive(true);
  Log::Debug("AttractMode: demo started");
}

void AttractMode::StopDemo() {
  demo_ = false;
  Bot()->SetEnabled(false);
  ReportAchievements(true);
  captionRoot_->SetActive(false);
  lastInput_ = Time::UnscaledNow();
  menuSince_ = -1;
  if (TimeLeaderboardManager* t = TimeLeaderboardManager::Instance()) t->ResetTimeTracking();
  GlobalValue::isPlayed = false;
  // Back to a fresh start menu, the way the home button gets there.
  if (!OnStartMenu() && MenuManager::Instance) MenuManager::Instance->Home();
  // Once the rest of this frame has run in the demo's world (a reload ends it as well).
  Engine::AtEndOfFrame([] { ThrowawaySession::End(); });
  Log::Debug("AttractMode: demo ended");
}
