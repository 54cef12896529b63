#include "game/autoplay/auto_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/player/player.h"
#include "game/player/speed_item.h"
#include "game/ui/action_ui.h"
#include "game/ui/ask_continue_ui.h"
#include "game/ui/controller_ui.h"
#include "game/ui/menu_manager.h"

namespace {

// Object names of the buttons the bot presses, indexed by AutoPlayer::Known.
constexpr std::string_view kNames[] = {
    "ConsentAcceptButton",
    "AdCloseButton",
    "GameServiceCloseButton",
    "NotEnoughCoinsCloseButton",
    "RewardOkButton",
    "AskCloseButton",
    "CloseShopButton",
    "ResumeButton",
    "ContinueAdButton",
    "ContinueGemsButton",
    "ContinueSkipButton",
    "GameOverRestartButton",
    "PlayButton",
    "ShieldButton",
    "SpeedButton",
    "PauseButton",
    "RestartButton",
};

bool IsOn(const SceneObject* o) { return o && o->IsActive(); }

}  // namespace

void AutoPlayer::OnCreate() {
  // Room for a crowded field up front: reading it during play then allocates nothing.
  snapshot_.rocks.reserve(256);
  snapshot_.flames.reserve(64);
  snapshot_.pickups.reserve(64);
}

void AutoPlayer::OnEnable() {
  seeded_ = false;  // the options may have changed while it was off
  armed_ = -1;
  turnAt_ = -1;
  adSince_ = -1;
  lapseUntil_ = 0;
  nextLook_ = 0;
}

Button* AutoPlayer::Up(Known k) {
  static_assert(std::size(kNames) == kKnownCount, "one name per known button");
  Button* b = known_[k].Get();
  return b && b->IsActiveAndEnabled() && b->Object().IsActive() ? b : nullptr;
}

void AutoPlayer::OnFrame() {
  // Seeded here rather than when created: the options are set after AddComponent.
  if (!seeded_) {
    random_.Seed(options.seed);
    seeded_ = true;
  }
  countedFrame_ = Time::Frame();
  queuedBeforeFrame_ = presser_.EventsQueued();
  FollowScene();
  if (!GameManager::Instance) return;
  presser_.Update();
  if (presser_.Generation() != knownGeneration_) {
    knownGeneration_ = presser_.Generation();
    for (int k = 0; k < kKnownCount; ++k) known_[k].Set(presser_.FindAny(kNames[k]));
  }
  if (HandleScreens()) return;
  if (GameManager::Instance->State == GameState::Playing) PlayField();
}

void AutoPlayer::FollowScene() {
  GameManager* gm = GameManager::Instance;
  const uint32_t id = gm ? gm->Object().Id() : 0;
  if (id != sceneId_) {
    if (inRun_) EndRun(false);
    sceneId_ = id;
    lastState_ = gm ? gm->State : GameState::Menu;
    gameOverShown_ = false;
    armed_ = -1;
    turnAt_ = -1;
    nextLook_ = 0;
    targetIndex_ = -1;
    abandonRun_ = false;
    field_.Invalidate();
    presser_.Invalidate();
  }
  if (!gm) return;

  const GameState st = gm->State;
  if (st == GameState::Playing && !inRun_) {
    inRun_ = true;
    run_ = {};
    ++stats_.runsStarted;
  }
  if (lastState_ == GameState::Playing && st == GameState::GameOver) ++stats_.deaths;
  if (lastState_ == GameState::GameOver && st == GameState::Playing) {
    if (lastContinue_ == kContinueAd) ++stats_.continuesAd;
    if (lastContinue_ == kContinueGems) ++stats_.continuesGems;
    lastContinue_ = kKnownCount;
  }
  if (inRun_) {
    if (st == GameState::Playing) {
      run_.seconds += Time::Delta();
      stats_.playSeconds += Time::Delta();
    }
    if (SpawnItemManager::Instance) run_.wave = SpawnItemManager::Instance->CurentWave();
    stats_.bestWave = std::max(stats_.bestWave, run_.wave);
    run_.gems = gm->GemsCollect;
    run_.continued = gm->isUsedContinue;
    // Off the ground nothing can hit it and the run never ends: worth a line in the log.
    if (const Player* p = gm->Player; p && !run_.leftField && st == GameState::Playing) {
      const Vec3 at = p->Object().Position();
      if (at.y < -6 || std::abs(at.x) > 9) {
        run_.leftField = true;
        leftFieldAt_ = run_.seconds;
        ++stats_.leftField;
        Log::Warning(
            "AutoPlayer: the character left the play field at ({:.1f}, {:.1f}), "
            "running at {:.1f}, {:.0f} s into the run",
            at.x, at.y, p->velocity.x, run_.seconds);
      }
    }
  }
  const MenuManager* mm = MenuManager::Instance;
  const bool shown = mm && IsOn(mm->GameOver);
  if (shown && !gameOverShown_ && inRun_) EndRun(true);
  gameOverShown_ = shown;
  lastState_ = st;
}

void AutoPlayer::EndRun(bool finished) {
  inRun_ = false;
  run_.finished = finished;
  if (finished) ++stats_.runsFinished;
  if (onRunEnd) onRunEnd(run_);
}

void AutoPlayer::PressWhenReady(Known k, float delayMin, float delayMax) {
  const double now = Time::UnscaledNow();
  if (armed_ != k) {
    armed_ = k;
    armedAt_ = now + random_.Range(delayMin, delayMax);
    return;
  }
  if (now < armedAt_) return;
  Button* b = Up(k);
  if (!b || !presser_.Press(*b)) {
    armedAt_ = now + 0.25;  // covered or not yet interactable: look again shortly
    return;
  }
  ++stats_.presses;
  switch (k) {
    case kContinueAd:
    case kContinueGems:
      lastContinue_ = k;
      break;
    case kContinueSkip:
      ++stats_.continueSkips;
      break;
    case kGameOverRestart:
      ++stats_.restarts;
      break;
    case kPauseRestart:
      ++stats_.abandoned;
      break;
    default:
      break;
  }
  // Pressed now, dispatched next frame: wait a moment before anything else on this screen.
  armedAt_ = now + 0.5;
}

bool AutoPlayer::HandleScreens() {
  const float lo = options.menuDelayMin, hi = options.menuDelayMax;
  // Whatever lies on top first.
  // Consent comes from the player only: the bot waits until the form has its answer.
  if (Up(kConsentForm)) return true;
  if (Up(kAdClose)) {
    const double now = Time::UnscaledNow();
    if (adSince_ < 0) adSince_ = now;
    if (now - adSince_ >= options.adWatchSeconds) PressWhenReady(kAdClose, 0.1f, 0.4f);
    return true;
  }
  adSince_ = -1;
  for (Known k : {kServiceClose, kNotEnoughClose, kRewardOk, kAskClose})
    if (Up(k)) {
      PressWhenReady(k, lo, hi);
      return true;
    }

  const MenuManager* mm = MenuManager::Instance;
  const GameManager* gm = GameManager::Instance;
  if (!mm || !gm) return true;
  if (IsOn(mm->Shop)) {
    PressWhenReady(kCloseShop, lo, hi);
    return true;
  }
  if (IsOn(mm->Pause)) {
    PressWhenReady(abandonRun_ ? kPauseRestart : kResume, lo, hi);
    return true;
  }
  if (IsOn(mm->Continue)) {
    const auto interactable = [this](Known k) {
      const Button* b = Up(k);
      return b && b->IsInteractableInHierarchy();
    };
    const AskContinueUI* offer = mm->Continue->GetComponent<AskContinueUI>();
    // An ad that was asked for and closed without its reward leaves the offer open.
    const bool adTried = offer && offer->IsWatchingVideoAd();
    Known choice = kContinueSkip;
    if (!adTried && options.continueWithAd && interactable(kContinueAd))
      choice = kContinueAd;
    else if (options.continueWithGems && interactable(kContinueGems))
      choice = kContinueGems;
    // The countdown is short: decide quicker than on a menu.
    PressWhenReady(choice, 0.3f, 0.9f);
    return true;
  }
  if (IsOn(mm->GameOver)) {
    if (options.restartAfterGameOver) PressWhenReady(kGameOverRestart, lo, hi);
    return true;
  }
  if (IsOn(mm->StartUI) && gm->State == GameState::Menu) {
    PressWhenReady(kPlay, lo, hi);
    return true;
  }
  // No screen up: forget a screen's button, but not the pause asked for during play.
  if (armed_ != kPause) armed_ = -1;
  return false;
}

void AutoPlayer::PlayField() {
  const GameManager* gm = GameManager::Instance;
  const Player* p = gm->Player;
  if (!p || !p->isPlaying) return;
  const double now = Time::Now();

  if (turnAt_ >= 0 && now >= turnAt_) {
    turnAt_ = -1;
    // About to be turned by a marker or the zone anyway: a tap now would turn it straight back
    // and out past the marker (which turns only while it lies ahead).
    const float x = p->Object().Position().x, v = p->velocity.x;
    const float soon = std::abs(v) * 0.15f;
    const bool wallTurn =
        snapshot_.hasPlayer && std::abs(v) < snapshot_.markerMissSpeed &&
        ((v > 0 && x >= snapshot_.rightTurnX - soon && x < snapshot_.rightMarkerX) ||
         (v <= 0 &&
          ((x <= snapshot_.leftTurnX + soon && x > snapshot_.leftMarkerX) ||
           (snapshot_.zoneActive && x <= snapshot_.zoneX + soon && x > snapshot_.leftMarkerX))));
    if (!wallTurn && TapField()) {
      turnFrame_ = Time::Frame();
      ++stats_.turns;
    }
  }
  // Nobody looks away while the character races towards a marker it may run through.
  const bool fast = snapshot_.hasPlayer && std::abs(p->velocity.x) >= snapshot_.markerMissSpeed;
  if (fast) lapseUntil_ = 0;
  if (!fast && now >= lapseUntil_ && random_.Chance(options.lapsePerSecond * Time::Delta()))
    lapseUntil_ = now + random_.Range(options.lapseMin, options.lapseMax);
  if (now < lapseUntil_) return;
  // A tap is on its way, or was dispatched so recently that the character has not turned yet.
  if (turnAt_ >= 0 || Time::Frame() <= turnFrame_ + 1 || now < nextLook_) return;
  nextLook_ = now + options.decisionInterval * random_.Range(0.8f, 1.2f);
  if (!field_.Read(snapshot_) || !snapshot_.playing) return;
  // Off the field nothing it does matters any more, and nothing can hit it: after a few seconds
  // of disbelief, the run is given up.
  if (snapshot_.x > snapshot_.rightMarkerX + 1 || snapshot_.x < snapshot_.leftMarkerX - 1) {
    if (run_.leftField && run_.seconds - leftFieldAt_ > 3) {
      abandonRun_ = true;
      PressWhenReady(kPause, options.menuDelayMin, options.menuDelayMax);
    }
    return;
  }

  const PlanGoal goal = ChooseGoal(snapshot_);
  // Nothing to fetch and nothing falling: running on is as good as anything.
  if (goal.kind == PlanGoal::Kind::None && snapshot_.rocks.empty() && snapshot_.flames.empty())
    return;
  PlannerSettings settings;
  // A tap queued now is dispatched in the next frame, after that frame's physics.
  settings.firstTurn = 0.5f * (options.reactionMin + options.reactionMax) + 1.5f * Time::Delta();
  // At a speed the markers may miss, plan with the slowest reaction: a late tap is a lost run.
  // The look ahead shrinks to about one crossing of the field: any longer and every future
  // runs through some marker, which leaves nothing to choose between.
  if (std::abs(snapshot_.vx) >= snapshot_.markerMissSpeed) {
    settings.firstTurn = options.reactionMax + 2 * Time::Delta();
    settings.horizon = std::clamp(13.0f / std::abs(snapshot_.vx), 0.8f, settings.horizon);
  }
  settings.margin = random_.Range(0.04f, 0.16f);
  const PlanDecision d = planner_.Decide(snapshot_, goal, settings);
  if (d.turnNow) turnAt_ = now + random_.Range(options.reactionMin, options.reactionMax);
  ConsiderPowerUps(snapshot_, d);
}

PlanGoal AutoPlayer::ChooseGoal(const FieldSnapshot& f) {
  PlanGoal goal;
  if (f.holding) {
    if (f.zoneActive) {
      goal.kind = PlanGoal::Kind::Bank;
    } else {
      // The zone is blocked: keep the gem close by until it opens.
      goal.kind = PlanGoal::Kind::Wait;
      goal.x = f.zoneX + 2.0f;
    }
    targetIndex_ = -1;
    return goal;
  }
  int best = -1;
  float bestScore = std::numeric_limits<float>::infinity();
  const float speed = std::max(0.5f, f.runSpeed);
  for (size_t i = 0; i < f.pickups.size(); ++i) {
    const FieldPickup& pk = f.pickups[i];
    // A speed boost makes dodging harder; it is taken only when it is in the way.
    if (pk.kind == PickupKind::Speed) continue;
    if (pk.kind == PickupKind::Shield && f.shield) continue;
    bool burning = false;
    for (const FieldFlame& fl : f.flames)
      if (std::abs(fl.x - pk.x) < fl.halfWidth + pk.radius + f.halfWidth + 0.1f) burning = true;
    if (burning) continue;
    const bool ahead = (pk.x - f.x) * (f.vx > 0 ? 1.0f : -1.0f) >= 0;
    float score = std::abs(pk.x - f.x) / speed + (ahead ? 0.0f : 0.35f);
    score -= pk.kind == PickupKind::Gem ? 0.15f * static_cast<float>(pk.gems) : 0.5f;
    // Keep chasing the same item unless another is clearly better.
    if (targetIndex_ >= 0 && std::abs(pk.x - targetX_) < 0.05f) score -= 0.4f;
    if (score < bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  targetIndex_ = best;
  if (best < 0) return goal;
  const FieldPickup& pk = f.pickups[static_cast<size_t>(best)];
  targetX_ = pk.x;
  goal.kind = PlanGoal::Kind::Reach;
  goal.x = pk.x;
  goal.reach = f.halfWidth + pk.radius * 0.8f;
  goal.picksUp = pk.kind == PickupKind::Gem;
  goal.heavyAfter = pk.kind == PickupKind::Gem ? pk.heavy : 1;
  return goal;
}

void AutoPlayer::ConsiderPowerUps(const FieldSnapshot& f, const PlanDecision& d) {
  if (!options.buyPowerUps) return;
  const double now = Time::Now();
  if (now < nextPowerUp_) return;
  const GameManager* gm = GameManager::Instance;
  const MenuManager* mm = MenuManager::Instance;
  const ActionUI* action = mm && mm->ActionUI ? mm->ActionUI->GetComponent<ActionUI>() : nullptr;
  if (!gm || !action) return;
  const int32_t gems = GlobalValue::GemsAll();
  // Gems kept back for a continue while the run still has one.
  int32_t reserve = 0;
  if (options.continueWithGems && !gm->isUsedContinue) {
    const AskContinueUI* offer =
        mm->Continue ? mm->Continue->GetComponent<AskContinueUI>() : nullptr;
    reserve = offer ? offer->useGemsCost : 10;
  }

  if (!f.shield) {
    const bool panic = d.hitTime < 0.9f;
    const bool crowded = d.nearThreats >= 3;
    Button* b = Up(kShield);
    if (b && b->IsInteractableInHierarchy() &&
        (panic || (crowded && gems - action->CurrentPriceShield() >= reserve))) {
      if (presser_.Press(*b)) {
        ++stats_.shieldsBought;
        nextPowerUp_ = now + 1.0;
        return;
      }
    }
  }
  // A boost for a long carry home, bought while already running home, and only if the boosted
  // character is not too fast for the turn markers.
  const SpeedItem* boost =
      action->speedItemPrefab ? action->speedItemPrefab->Get<SpeedItem>() : nullptr;
  const float boosted = f.runSpeed * (boost ? boost->mulSpeed : 2) / f.itemHeavy;
  if (f.holding && !f.boosting && f.vx < 0 && f.x - f.zoneX > 6 && d.threats <= 2 &&
      std::isinf(d.hitTime) && boosted < f.markerMissSpeed &&
      gems - action->CurrentPriceSpeed() >= reserve + 5) {
    Button* b = Up(kSpeed);
    if (b && b->IsInteractableInHierarchy() && presser_.Press(*b)) {
      ++stats_.speedsBought;
      nextPowerUp_ = now + 3.0;
    }
  }
}

bool AutoPlayer::TapField() {
  Button* area = tapArea_.Get();
  if (!area) {
    const ControllerUI* c = Scene::FindFirst<ControllerUI>();
    area = c ? c->Object().GetComponent<Button>() : nullptr;
    tapArea_.Set(area);
    if (!area) return false;
  }
  // Somewhere in the middle of the field, where no HUD button lies.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const Vec2 at{random_.Range(560, 1360), random_.Range(380, 760)};
    if (UiInput::ButtonAt(at) == area) {
      presser_.Tap(at);
      return true;
    }
  }
  return false;
}
