/*
 * Drives the waves from a countdown and two endless spawn routines. OnFrame counts down while the
 * game is playing and starts NextLevelCo when the time is spent; that routine stops the spawning,
 * empties the field, lets NextLevel copy the next record into `level` and starts the spawning
 * again. The spawn routines and GetItem read that shared copy at each step, so a new record takes
 * effect without rebuilding them. Initialise has to run before the routines can be started.
 */
#include "game/hazards/spawn_item_manager.h"

#include <algorithm>
#include <string_view>

#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/hazards/asteroid.h"
#include "game/player/auto_disable.h"
#include "game/player/player.h"

namespace {

constexpr size_t kFoundRoom = 256;

// Each value is a separate bit, because WarnOnce collects them in warned_; a new one must be the
// next power of two.
enum Warn : uint32_t {
  kNoAsteroids = 1,
  kNoObstacles = 2,
  kNoPoints = 4,
  kNoRedPoint = 8,
  kNoCollectItems = 16,
  kNoItems = 32,
};

template <class T>
const T& Pick(const std::vector<T>& list) {
  // The upper bound is exclusive: three entries give an index from 0 to 2. The list must not be
  // empty, so callers test that first.
  return list[Random::Int(0, static_cast<int>(list.size()))];
}

GameState CurrentState() {
  return GameManager::Instance ? GameManager::Instance->State : GameState::Menu;
}

}  // namespace

// --- lifecycle

void SpawnItemManager::OnCreate() {
  Instance = this;
  // NextLevel adds one before it reads, so the first call lands on record 0.
  currentLevel = -1;
}

void SpawnItemManager::OnDestroy() {
  // Another instance may have registered itself since; its entry must stay.
  if (Instance == this) Instance = nullptr;
}

void SpawnItemManager::OnStart() { Initialise(); }

void SpawnItemManager::Initialise() {
  // Both OnStart and IPlay come here, in either order. A second pass would skip a level and
  // replace the routines.
  if (initialised_) return;
  initialised_ = true;
  if (levels.empty()) Log::Warning("SpawnItemManager: the level list is empty; no rocks will fall");
  // Room for the longest lists of any level, so that the level change's copy reuses it, and for
  // the level change's searches.
  for (const Level& l : levels) {
    level.asteroids.reserve(l.asteroids.size());
    level.obstacleAsteroids.reserve(l.obstacleAsteroids.size());
    level.collectItems.reserve(l.collectItems.size());
    level.items.reserve(l.items.size());
  }
  found_.reserve(kFoundRoom);
  NextLevel();
  CreateRoutines();
}

void SpawnItemManager::OnFrame() {
  if (CurrentState() != GameState::Playing) return;
  const float dt = Time::Delta();
  if (timeCountDown > 0) {
    timeCountDown -= dt;
    // The countdown is now at or below 0, so the test above keeps a second change from starting
    // until NextLevel refills it. A level with activeTime 0 therefore never runs out.
    if (timeCountDown <= 0) levelChange_ = StartRoutine(NextLevelCo());
  }
  if (timeCountDownRedPoint > 0) timeCountDownRedPoint -= dt;
  if (timeCountDownObstacleAsteroid > 0) timeCountDownObstacleAsteroid -= dt;
}

// --- listener

void SpawnItemManager::IPlay() {
  Initialise();  // a run started before this component's first frame still gets its routines
  StartRoutines();
}

void SpawnItemManager::IGameOver() { StopAllRoutines(); }

void SpawnItemManager::IOnRespawn() {
  // Fresh routines begin with their one-second lead instead of resuming in the middle of an old
  // wait. The level record and its countdowns stay as they were.
  CreateRoutines();
  StartRoutines();
}

// --- levels

void SpawnItemManager::NextLevel() {
  currentLevel += 1;
  // With three records, the step from 2 to 3 stops here. `level` keeps the last record and
  // timeCountDown stays spent, so that level goes on without another change.
  if (currentLevel >= static_cast<int32_t>(levels.size())) {
    Log::Warning("REACHED MAX LEVEL, need create more");
    return;
  }
  level = levels[currentLevel];
  timeCountDown = level.activeTime;
  warned_ = 0;
  Log::Debug("CURRENT LEVEL: {}", currentLevel);
}

Routine SpawnItemManager::NextLevelCo() {
  Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  if (player) player->ClearHoldingItem();
  while (player && player->isHoldingItem) co_await NextFrame();

  // Spawning stops before the clearing, or a rock could drop onto the emptied field.
  StopRoutine(spawnAsteriod);
  if (spawnRedpoint) StopRoutine(spawnAsteriodRedPoint);

  ClearTagged("Asteroid 1");
  ClearTagged("Asteroid Fireball");
  found_.clear();
  Scene::FindAllWithTag("FireFlame", found_);
  for (SceneObject* flame : found_) {
    // A flame whose own timer would destroy it is destroyed here too; the others are only switched
    // off.
    const AutoDisable* timer = flame->GetComponent<AutoDisable>();
    if (timer && timer->destroy) {
      Destroy(*flame);
    } else {
      flame->SetActive(false);
    }
  }

  if (player) {
    // StopBoostSpeed writes back values saved when a boost began, so it must not be called without
    // one.
    if (player->isBoostingSpeed) player->StopBoostSpeed();
    player->RemoveShield();
  }
  // The items hear of the new level while they still lie on the field, so each pops with its
  // effect where it lay (an item that is off is one waiting in the pool); whatever is left is
  // switched off after them.
  if (GameManager::Instance) GameManager::Instance->NextLevelListener();
  ClearTagged("Item");

  // The three waits add up to 3.5 seconds in which no rock is spawned.
  co_await Wait(1);
  if (CurrentState() == GameState::GameOver) co_return;
  Cues::Flash->Raise(Color(1, 1, 1, 1), 1, 0.5f, 1);
  co_await Wait(1);
  // NextLevel has not run yet, so the coming level is currentLevel + 1.
  if (GameManager::Instance) GameManager::Instance->NextBackground(currentLevel + 1);
  co_await Wait(1.5f);
  Cues::ShowMenus->Raise();
  NextLevel();
  // The same routine objects resume after the wait they were stopped in: a spawn step follows
  // at once, then a fresh random wait.
  StartRoutines();
}

void SpawnItemManager::ClearTagged(const char* tag) {
  found_.clear();
  Scene::FindAllWithTag(tag, found_);
  // The search is complete before anything is switched off, so an OnDisable that creates objects,
  // as SpawnItemHelper's does, cannot disturb this walk.
  for (SceneObject* o : found_) o->SetActive(false);
}

// --- routines

void SpawnItemManager::CreateRoutines() {
  if (levels.empty()) return;  // nothing to drop; warned at start
  // This only makes the routines; nothing falls until StartRoutines.
  spawnAsteriod = SpawnAsteriodCo(1);
  if (spawnRedpoint) spawnAsteriodRedPoint = SpawnAsteridRedPoint(1);
}

void SpawnItemManager::StartRoutines() {
  StartRoutine(spawnAsteriod);
  if (spawnRedpoint) StartRoutine(spawnAsteriodRedPoint);
}

Routine SpawnItemManager::SpawnAsteriodCo(float _delay) {
  co_await Wait(_delay);
  for (;;) {
    co_await Wait(Random::Float(level.minSpawnTime, level.maxSpawnTime));
    bool obstacle = false;
    // The chance is drawn only once the obstacle delay has passed. With a chance of 0.2, about one
    // step in five then drops an obstacle in place of the ordinary rocks.
    if (timeCountDownObstacleAsteroid <= 0)
      obstacle = Random::Unit() <= level.chanceSpawnObstacleAsteroid;
    if (obstacle && level.obstacleAsteroids.empty()) {
      WarnOnce(kNoObstacles, "no obstacle asteroid templates");
      obstacle = false;  // rocks keep falling
    }
    if (obstacle) {
      SpawnObstacle();
    } else {
      SpawnOrdinary();
    }
  }
}

void SpawnItemManager::SpawnOrdinary() {
  if (level.asteroids.empty()) return WarnOnce(kNoAsteroids, "no asteroid templates");
  if (points.empty()) return WarnOnce(kNoPoints, "no spawn points");
  // The exclusive bound needs the + 1: a maxNumberSpawn of 3 draws 1, 2 or 3 rocks. Each picks its
  // own point, so two may share one.
  const int n = Random::Int(1, level.maxNumberSpawn + 1);
  for (int i = 0; i < n; ++i) {
    SceneObject* rock = SpawnSystemHelper::GetNextObject(Pick(level.asteroids), true);
    const SceneObject* point = Pick(points);
    if (!rock || !point) continue;
    rock->SetPosition(point->Position());
    // The random turn is added to the rotation the copy already has.
    rock->SetRotation(rock->Rotation() * Quat::FromZ(static_cast<float>(Random::Int(0, 360))));
    if (Asteroid* a = rock->GetComponent<Asteroid>())
      a->speed = static_cast<float>(level.objectFallSpeed);
  }
}

void SpawnItemManager::SpawnObstacle() {
  if (points.empty()) return WarnOnce(kNoPoints, "no spawn points");
  // SpawnAsteriodCo has already ruled out an empty obstacle list, which Pick relies on.
  SceneObject* rock = SpawnSystemHelper::GetNextObject(Pick(level.obstacleAsteroids), true);
  const SceneObject* point = Pick(points);
  if (rock && point) rock->SetPosition(point->Position());
  // Set even when no rock came back, so a failed attempt also waits out the delay.
  timeCountDownObstacleAsteroid = level.delayBetweenObstacleAsteroid;
}

Routine SpawnItemManager::SpawnAsteridRedPoint(float _delay) {
  co_await Wait(_delay);
  for (;;) {
    co_await Wait(level.delaycheckSpawnRedPoint);
    // With a chance of 0.2, a draw of 0.5 skips this check and 0.1 goes on. A skipped check leaves
    // the countdown alone; it restarts below even if only a warning was given.
    if (timeCountDownRedPoint > 0 || Random::Unit() > level.chanceSpawnRedPoint) continue;
    if (level.asteroids.empty()) {
      WarnOnce(kNoAsteroids, "no asteroid templates");
    } else if (!redPoint) {
      WarnOnce(kNoRedPoint, "no redPoint");
    } else if (SceneObject* rock = SpawnSystemHelper::GetNextObject(Pick(level.asteroids), true)) {
      rock->SetPosition(redPoint->Position());
    }
    timeCountDownRedPoint = level.delayBetweenSpawnRedPoint;
  }
}

// --- items

const Template* SpawnItemManager::GetItem() {
  const float p = Random::Unit();
  // Formatted on the stack: a landing rock must not allocate.
  char line[48];
  const auto written = fmt::format_to_n(line, sizeof line, "percentSpawn: {}", p);
  // written.size is the length of the untruncated text, so it is capped at the buffer's size.
  Log::Debug(std::string_view(line, std::min(written.size, sizeof line)));
  // With chances 0.3 and 0.8, a rock leaves a gem item in 24% of cases, another item in 6% and
  // nothing in 70%. Callers must accept null, which also stands for an empty list.
  if (p > level.chanceSpawnObj) return nullptr;
  const bool gem = Random::Unit() <= level.chanceSpawnGem;
  const std::vector<const Template*>& list = gem ? level.collectItems : level.items;
  if (list.empty()) {
    WarnOnce(gem ? kNoCollectItems : kNoItems, gem ? "no collectItems" : "no items");
    return nullptr;
  }
  return Pick(list);
}

void SpawnItemManager::WarnOnce(uint32_t what, const char* text) {
  // With warned_ at 5, bit 4 is already set and stays quiet, while 8 is reported and makes it 13.
  // NextLevel clears the bits.
  if (warned_ & what) return;
  warned_ |= what;
  Log::Warning("SpawnItemManager: level {} has {}; nothing is dropped", currentLevel, text);
}
