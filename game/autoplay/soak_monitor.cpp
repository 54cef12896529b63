/*
 * Samples the engine and the UI each frame and turns growth or a lasting dead end into one failure
 * text. A frame first follows the game manager's object id to notice scene loads and record
 * settled counts, then at intervals compares running totals with those baselines, then times the
 * screen conditions. The growth comparisons stay idle until FollowScene has stored their baseline.
 * Once a failure is stored, later frames do nothing, so the figures stop there too.
 */
#include "game/autoplay/soak_monitor.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/ui.h"
#include "game/autoplay/ui_presser.h"
#include "game/core/game_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/player.h"
#include "game/ui/controller_ui.h"
#include "game/ui/menu_manager.h"

namespace {

bool On(const SceneObject* o) { return o && o->IsActive(); }

size_t PoolCopies() {
  const SpawnSystemHelper* pool = SpawnSystemHelper::instance;
  if (!pool) return 0;
  size_t n = 0;
  for (const auto& entry : pool->instantiatedObjects) n += entry.second.size();
  return n;
}

// Whether a player could press any button under `root` (itself included).
bool SubtreeHasInteractable(const SceneObject& root) {
  if (const Button* b = root.GetComponent<Button>(); b && UiPresser::Clickable(*b)) return true;
  for (const SceneObject* c : root.Children())
    if (c->IsActive() && SubtreeHasInteractable(*c)) return true;
  return false;
}

// What each button under `root` looks like to a player, for a failure report.
void DescribeButtons(const SceneObject& root, std::string& out) {
  if (const Button* b = root.GetComponent<Button>()) {
    out += fmt::format("{}{}({}{}{}{})", out.empty() ? "" : ", ", root.Name(),
                       root.IsActive() ? "active" : "inactive", b->IsEnabled() ? "" : ", disabled",
                       b->interactable ? "" : ", not interactable",
                       FadeGroup::AllowsInteraction(root) ? "" : ", a fading group blocks it");
  }
  // Inactive children are visited too, unlike in SubtreeHasInteractable, so the report also shows
  // buttons that are merely hidden.
  for (const SceneObject* c : root.Children()) DescribeButtons(*c, out);
}

const char* StateName(GameState s) {
  switch (s) {
    case GameState::Menu:
      return "Menu";
    case GameState::Playing:
      return "Playing";
    case GameState::GameOver:
      return "GameOver";
    case GameState::Success:
      return "Success";
    case GameState::Pause:
      return "Pause";
  }
  return "?";
}

}  // namespace

// Each condition needs its own `since`. The first true call stores `now` and returns 0; a false
// one resets the timer. A condition first seen at 100 s and still true at 111 s gives 11, which
// passes a limit of 10, but one false sample in between starts the count over.
double SoakMonitor::Held(bool condition, double now, double& since) {
  if (!condition) {
    since = -1;
    return 0;
  }
  if (since < 0) since = now;
  return now - since;
}

void SoakMonitor::Fail(std::string reason) {
  // Several checks can fail in the same frame; the first keeps its text, so the order of the
  // checks decides what is reported.
  if (failure_.empty()) failure_ = std::move(reason);
}

void SoakMonitor::OnFrame() {
  if (!failure_.empty()) return;
  const double now = Time::UnscaledNow();
  FollowScene(now);
  if (now >= nextCheck_) {
    nextCheck_ = now + limits.checkSeconds;
    CheckGrowth();
  }
  CheckScreens(now);
}

void SoakMonitor::FollowScene(double now) {
  const GameManager* gm = GameManager::Instance;
  const uint32_t id = gm ? gm->Object().Id() : 0;
  // A frame without a manager sets the id to 0 and is not counted as a load; the next manager with
  // a different id is, whether or not such a gap came between.
  if (id != sceneId_) {
    sceneId_ = id;
    if (id) {
      ++figures_.sceneLoads;
      settled_ = false;
      sceneSince_ = now;
    }
  }
  // The pool makes its copies in the scene's first frame; a second later the scene is as it
  // will be for the rest of its life, give or take effects.
  if (settled_ || !id || !SpawnSystemHelper::AllObjectsLoaded() || now - sceneSince_ < 1) return;
  // Set before the measurements so that they run once per load.
  settled_ = true;

  const size_t objects = Engine::ActiveScene().ObjectCount();
  const size_t kept = Engine::KeptScene().ObjectCount();
  const size_t pool = PoolCopies();
  figures_.maxSceneObjects = std::max(figures_.maxSceneObjects, objects);
  figures_.maxKept = std::max(figures_.maxKept, kept);
  // A first scene that was left before it settled leaves firstSceneObjects at 0, so the next load
  // to settle becomes the reference instead.
  if (figures_.sceneLoads == 1 || figures_.firstSceneObjects == 0) {
    figures_.firstSceneObjects = objects;
    figures_.firstKept = kept;
    figures_.poolCopies = firstPool_ = pool;
  } else {
    if (objects > figures_.firstSceneObjects + limits.sceneGrowth)
      Fail(
          fmt::format("objects grow from scene to scene: load {} settled at {} objects, the first "
                      "at {}",
                      figures_.sceneLoads, objects, figures_.firstSceneObjects));
    if (kept > figures_.firstKept + limits.keptSlack)
      Fail(fmt::format("the kept scene grows: {} objects at load {}, {} at the first", kept,
                       figures_.sceneLoads, figures_.firstKept));
    // The pool is compared for equality, without slack: a lost copy fails just as an extra one
    // does.
    if (pool != firstPool_)
      Fail(fmt::format("the pool holds {} copies at load {}, {} at the first", pool,
                       figures_.sceneLoads, firstPool_));
  }
  // Taken at the first settled scene once enough loads have passed, so one-time allocations of the
  // early scenes do not count as growth. If residentBytes returns 0 here, warmResident stays 0 and
  // the memory comparison stays off.
  if (!haveBase_ && figures_.sceneLoads >= limits.warmUpScenes) {
    haveBase_ = true;
    baseRoutines_ = Engine::ScheduledRoutineCount();
    baseCalls_ = Engine::PendingCallCount();
    if (residentBytes) figures_.warmResident = residentBytes();
  }
}

void SoakMonitor::CheckGrowth() {
  ++figures_.checks;
  const size_t live = Engine::LiveObjectCount();
  figures_.maxLiveObjects = std::max(figures_.maxLiveObjects, live);
  // With 300 objects and 20 kept at the first scene, the default slack of 400 lets the count reach
  // 720 before this fails.
  if (figures_.firstSceneObjects &&
      live > figures_.firstSceneObjects + figures_.firstKept + limits.objectSlack)
    Fail(fmt::format("{} live objects, the first scene settled at {} (+{} kept)", live,
                     figures_.firstSceneObjects, figures_.firstKept));
  const size_t routines = Engine::ScheduledRoutineCount();
  const size_t calls = Engine::PendingCallCount();
  figures_.maxRoutines = std::max(figures_.maxRoutines, routines);
  figures_.maxCalls = std::max(figures_.maxCalls, calls);
  if (haveBase_ && routines > baseRoutines_ + limits.routineSlack)
    Fail(fmt::format("{} scheduled routines, {} after warm-up", routines, baseRoutines_));
  if (haveBase_ && calls > baseCalls_ + limits.routineSlack)
    Fail(fmt::format("{} delayed calls pending, {} after warm-up", calls, baseCalls_));
  if (residentBytes) {
    const size_t rss = residentBytes();
    figures_.maxResident = std::max(figures_.maxResident, rss);
    // Both sides become double before the subtraction; as size_t the difference would wrap to a
    // huge value whenever memory had shrunk below the baseline.
    const double growth =
        (static_cast<double>(rss) - static_cast<double>(figures_.warmResident)) / (1024.0 * 1024.0);
    if (figures_.warmResident && growth > limits.memoryGrowthMb)
      Fail(fmt::format("resident memory grew by {:.1f} MB since warm-up ({:.1f} MB now)", growth,
                       static_cast<double>(rss) / (1024.0 * 1024.0)));
  }
}

bool SoakMonitor::AnyButtonPressable() {
  const ControllerUI* tap = Scene::FindFirst<ControllerUI>();
  const Button* tapButton = tap ? tap->Object().GetComponent<Button>() : nullptr;
  for (const Scene* s : {&Engine::ActiveScene(), &Engine::KeptScene()})
    for (const auto& o : s->Objects()) {
      if (!o->IsActive()) continue;
      const Button* b = o->GetComponent<Button>();
      // The tap area takes every tap but leads nowhere off the play field.
      if (!b || b == tapButton) continue;
      if (UiPresser::Pressable(*b)) return true;
    }
  return false;
}

std::string SoakMonitor::PanelsUp() const {
  const MenuManager* mm = MenuManager::Instance;
  if (!mm) return "none";
  std::string out;
  const std::pair<const char*, const SceneObject*> panels[] = {
      {"start menu", mm->StartUI}, {"HUD", mm->UI},
      {"pause", mm->Pause},        {"continue", mm->Continue},
      {"game over", mm->GameOver}, {"shop", mm->Shop}};
  for (const auto& [name, o] : panels)
    if (On(o)) out += (out.empty() ? "" : ", ") + std::string(name);
  return out.empty() ? "none" : out;
}

void SoakMonitor::CheckScreens(double now) {
  const GameManager* gm = GameManager::Instance;
  const MenuManager* mm = MenuManager::Instance;
  const float stuck = limits.stuckSeconds;
  // A missing manager gets three times the usual limit, 30 s by default, to allow for loading.
  if (Held(!gm || !mm, now, bootSince_) > 3 * stuck) {
    Fail(fmt::format("no game scene for {:.0f} s (active scene '{}')", 3 * stuck,
                     Engine::ActiveScene().Name()));
    return;
  }
  // Within that allowance the frame just ends here, because everything below dereferences both
  // managers.
  if (!gm || !mm) return;
  const GameState st = gm->State;

  if (Held(st == GameState::GameOver && !On(mm->Continue) && !On(mm->GameOver), now,
           noPanelSince_) > stuck)
    Fail(
        fmt::format("the state has been GameOver for {:.0f} s with neither the continue offer "
                    "nor the game-over panel up (panels: {})",
                    stuck, PanelsUp()));
  const Player* p = gm->Player;
  if (Held(st == GameState::Playing && (!p || !p->isPlaying), now, noCharacterSince_) > stuck)
    Fail(fmt::format("the state has been Playing for {:.0f} s without a playing character", stuck));
  // A character that has left the field can neither be hit nor come back: the run never ends.
  const Vec3 at = p ? p->Object().Position() : Vec3{};
  // Below -6 or more than 9 to either side counts as outside; height has no upper limit. This
  // fails after one second, not stuckSeconds. `at` is the origin when there is no player, but the
  // test of `p` keeps that from mattering.
  if (Held(st == GameState::Playing && p && (at.y < -6 || std::abs(at.x) > 9), now,
           offFieldSince_) > 1)
    Fail(
        fmt::format("the character has left the play field: it is at ({:.1f}, {:.1f}) and "
                    "moving at {:.1f}",
                    at.x, at.y, p->velocity.x));

  // AnyButtonPressable can walk both scenes, so everything from here on runs about twice a second.
  // A condition may therefore be reported up to about half a second after passing its limit.
  if (now < nextPressCheck_) return;
  nextPressCheck_ = now + 0.5;
  const bool waiting = st != GameState::Playing;
  // Not refreshed during play; the old value does no harm because the test below also requires
  // `waiting`.
  if (waiting) lastPressable_ = AnyButtonPressable();
  // The topmost panel up must offer a way on; those below it are covered by design (the shop
  // blocks the start menu, for one). In drawing order, lowest first.
  const std::pair<const char*, const SceneObject*> panels[] = {{"start menu", mm->StartUI},
                                                               {"continue", mm->Continue},
                                                               {"game over", mm->GameOver},
                                                               {"pause", mm->Pause},
                                                               {"shop", mm->Shop}};
  // The last active entry wins, so the array's order matters; -1 means no panel is up.
  int top = -1;
  for (size_t i = 0; i < std::size(panels); ++i)
    if (On(panels[i].second)) top = static_cast<int>(i);

  // Covers the whole screen: a button pressable anywhere in either scene resets it, even one
  // outside the panels.
  if (Held(waiting && !lastPressable_, now, noButtonSince_) > stuck) {
    std::string buttons;
    if (top >= 0) DescribeButtons(*panels[top].second, buttons);
    Fail(
        fmt::format("the screen has waited {:.0f} s for input that cannot come: no button can "
                    "be pressed (state {}, panels: {}{}{})",
                    stuck, StateName(st), PanelsUp(),
                    buttons.empty() ? "" : "; top panel's buttons: ", buttons));
  }
  // Catches a dead top panel even when some other button can be pressed. Each panel goes through
  // Held every time, so one that is no longer on top has its timer reset. deadPanelSince_ is
  // indexed in step with `panels`, so adding a panel means enlarging it too.
  for (size_t i = 0; i < std::size(panels); ++i) {
    const SceneObject* o = panels[i].second;
    // The top test comes first: it proves `o` is not null before it is dereferenced.
    const bool dead = static_cast<int>(i) == top && !SubtreeHasInteractable(*o);
    if (Held(dead, now, deadPanelSince_[i]) > stuck) {
      std::string buttons;
      DescribeButtons(*o, buttons);
      Fail(fmt::format(
          "the {} panel has been up for {:.0f} s with no button that can be pressed "
          "(state {}; panels up: {}; its buttons: {})",
          panels[i].first, stuck, StateName(st), PanelsUp(), buttons.empty() ? "none" : buttons));
    }
  }
}
