/*
 * Runs SpawnItemManager through timed levels and checks when rocks drop, which kind they are, and
 * how one level gives way to the next. Tests load a field with hand-made levels, start play and
 * step frames, then read the pool's cursors, which move on with each request for a template.
 * Counting requests this way works even after a rock has landed and been switched off. Expected
 * times count from the start of play: one second of lead, then the level's wait.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tests/game/player/play_field.h"

using namespace play_test;

namespace {

// A level without surprises: equal minimum and maximum waits fix the timing, one rock falls per
// step, and obstacles and items are off. Tests switch on just the feature they examine. The
// default 100 s keeps the level from ending during tests that are not about level changes.
Level Steady(float wait, float activeTime = 100) {
  Level l;
  l.activeTime = activeTime;
  l.minSpawnTime = l.maxSpawnTime = wait;
  l.maxNumberSpawn = 1;
  l.objectFallSpeed = 3;
  l.chanceSpawnObstacleAsteroid = 0;
  l.chanceSpawnObj = 0;
  l.asteroids = {T().rock};
  return l;
}

class SpawnerTest : public PlayTest {
 protected:
  // Without a character no rock can end the run by hitting the player; tests that ask for one and
  // let rocks fall also set godMode.
  void LoadLevels(std::vector<Level> levels, bool character = false, bool redPoint = false) {
    FieldOptions o;
    o.character = character;
    o.spawner = true;
    o.levels = std::move(levels);
    o.spawnRedpoint = redPoint;
    Load(o);
  }
  static SpawnItemManager& S() { return *SpawnItemManager::Instance; }
  // Throws if the template has no cursor, so a template the pool does not know fails loudly
  // instead of reading as 0.
  static int32_t Cursor(const Template* t) {
    return SpawnSystemHelper::instance->poolCursors.at(t->Id());
  }
  // Runs `seconds` and returns the times (since now) of every request for `t`.
  static std::vector<float> RequestTimes(const Template* t, float seconds) {
    std::vector<float> times;
    int32_t last = Cursor(t);
    const int frames = static_cast<int>(std::lround(seconds / kStep));
    for (int i = 1; i <= frames; ++i) {
      Step(1);
      // The cursor runs round a ring of 4, so it is followed step by step: from 3 to 1 passes 0
      // and records two requests at the same time. Four requests within one frame would bring it
      // back to where it was and go unseen.
      for (int32_t c = Cursor(t); c != last; last = (last + 1) % 4) times.push_back(i * kStep);
    }
    return times;
  }
};

TEST_F(SpawnerTest, RocksFallEveryWaitTheFirstOneSecondLater) {
  LoadLevels({Steady(2)});
  Seconds(5);  // menu time: nothing falls
  EXPECT_EQ(Cursor(T().rock), 0);
  Play();
  // The lead and first wait give 1 + 2 = 3 s, then 5 and 7; the run stops before the next drop at
  // 9.
  const std::vector<float> times = RequestTimes(T().rock, 7.5f);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0], 3, 0.021f);
  EXPECT_NEAR(times[1], 5, 0.021f);
  EXPECT_NEAR(times[2], 7, 0.021f);

  SceneObject* rock = SpawnSystemHelper::instance->instantiatedObjects[T().rock->Id()][0];
  EXPECT_FLOAT_EQ(rock->GetComponent<Asteroid>()->speed, 3);  // the level's objectFallSpeed
}

TEST_F(SpawnerTest, AStepDropsOneToMaxNumberRocksEachWithItsOwnDraws) {
  Level l = Steady(1);
  l.maxNumberSpawn = 3;
  l.objectFallSpeed = 7;
  l.asteroids = {T().rock, T().fireball};
  LoadLevels({l});
  Play();
  // The first step comes at 1 + 1 = 2 s, so windows of 1 s from here take in one step apiece. An
  // empty window would put a 0 in counts and fail the test.
  Seconds(1);
  std::set<int> counts;
  std::set<float> xs;
  for (int step = 0; step < 40; ++step) {
    const int32_t a = Cursor(T().rock), b = Cursor(T().fireball);
    Seconds(1);
    // Adding 4 before the remainder handles a wrapped cursor: from 3 to 1 gives (1 - 3 + 4) % 4 =
    // 2. At most 3 rocks drop per step, so a full turn of the ring cannot pass for no drop.
    counts.insert((Cursor(T().rock) - a + 4) % 4 + (Cursor(T().fireball) - b + 4) % 4);
    for (const Template* t : {T().rock, T().fireball})
      for (SceneObject* o : SpawnSystemHelper::instance->instantiatedObjects[t->Id()])
        if (o->IsActive() && o->Position().y > 4) xs.insert(o->Position().x);
  }
  EXPECT_EQ(counts, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(xs.size(), 3u);  // every point gets used
}

TEST_F(SpawnerTest, ObstacleRocksKeepTheirSpeedAndWaitOutTheirCooldown) {
  Level l = Steady(1);
  l.objectFallSpeed = 0;  // ordinary rocks hang at their points, so they can be counted
  l.chanceSpawnObstacleAsteroid = 1;
  l.delayBetweenObstacleAsteroid = 4.5f;
  l.obstacleAsteroids = {T().fireball};
  LoadLevels({l});
  Play();
  const std::vector<float> obstacles = RequestTimes(T().fireball, 8.5f);
  // The cooldown starts at 0: the first step is already an obstacle; the next once 4.5 s ran.
  ASSERT_EQ(obstacles.size(), 2u);
  EXPECT_NEAR(obstacles[0], 2, 0.021f);
  EXPECT_NEAR(obstacles[1], 7, 0.021f);
  // The step at 8 s is ordinary too, but that fifth request goes round the ring of 4 to a copy
  // already hanging there, so the count stays at 4.
  EXPECT_EQ(ActiveCopies(T().rock), 4);  // the steps at 3, 4, 5 and 6 s were ordinary
  SceneObject* obstacle = SpawnSystemHelper::instance->instantiatedObjects[T().fireball->Id()][0];
  // The level's fall speed is 0 here, so a 2 can only be the speed the rock had already.
  EXPECT_FLOAT_EQ(obstacle->GetComponent<Asteroid>()->speed, 2);
  EXPECT_EQ(obstacle->Rotation(), Quat::Identity());
}

TEST_F(SpawnerTest, CaveRocksDropAtRedPointAfterTheirCooldown) {
  Level l = Steady(100);
  l.chanceSpawnRedPoint = 1;
  l.delaycheckSpawnRedPoint = 2;
  l.delayBetweenSpawnRedPoint = 5;
  LoadLevels({l}, false, true);
  Play();
  const std::vector<float> times = RequestTimes(T().rock, 10.5f);
  // The first check comes at 1 + 2 = 3 s and drops a rock, which starts a cooldown lasting until
  // 8. Checks go on every 2 s, so the first one past it is at 9. Ordinary rocks, with a wait of
  // 100 s, cannot add requests.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(times[0], 3, 0.021f);
  EXPECT_NEAR(times[1], 9, 0.021f);  // checks at 5 and 7 find the cooldown running
  SceneObject* cave = SpawnSystemHelper::instance->instantiatedObjects[T().rock->Id()][1];
  EXPECT_FLOAT_EQ(cave->Position().x, kZoneX);
}

TEST_F(SpawnerTest, ALevelLastsExactlyItsPlayingTime) {
  LoadLevels({Steady(100, 10), Steady(100)});
  Seconds(20);  // the menu does not count
  Play();
  Seconds(5);
  Gm().Pause();
  Seconds(20);  // nor does a pause
  Gm().UnPause();
  Audio::ClearStarted();
  // With the 5 s before the pause this makes 9.96 of the level's 10 s, so the next 0.04 s must
  // bring the change.
  Seconds(4.96f);
  EXPECT_EQ(Sounded("t_nextwave"), 0);
  Seconds(0.04f);
  EXPECT_EQ(Sounded("t_nextwave"), 1);  // the level change has begun
}

TEST_F(SpawnerTest, TheLevelChangeClearsTheFieldEndsPowerUpsAndResumesAtOnce) {
  Level first = Steady(2, 4);
  first.asteroids = {T().rock};
  Level second = Steady(3);
  LoadLevels({first, second}, /*character=*/true);
  Gm().godMode = true;  // falling rocks must not end the run
  Play();
  Seconds(3.5f);  // one rock out (at 3 s)
  Place(T().fireball, {2, 30, 0});
  SceneObject* flame = Place(T().flame, {2, 30, 0});
  SceneObject* gem = Place(T().gem, {3, 30, 0});
  SceneObject* shield = Place(T().shieldItem, {4, 30, 0});
  P().AddObject(Place(T().gem, {5, 30, 0})->GetComponent<CollectItem>());
  P().ActiveShield(10);
  P().BoostSpeed(2, 10);
  LogCapture log;
  Audio::ClearStarted();
  // This brings play to 4.02 s, just past the level's end and before the rock that would have been
  // due at 5.
  Seconds(0.52f);  // the level's time runs out at 4 s

  EXPECT_EQ(Sounded("t_nextwave"), 1);
  EXPECT_EQ(ActiveCopies(T().rock), 0);
  EXPECT_EQ(ActiveCopies(T().fireball), 0);
  EXPECT_FALSE(flame->IsActive());
  EXPECT_FALSE(flame->IsDestroyed());
  EXPECT_FALSE(gem->IsActive());
  EXPECT_FALSE(shield->IsActive());
  EXPECT_FALSE(P().isHoldingItem);
  EXPECT_FALSE(P().usingShield);
  EXPECT_FALSE(P().isBoostingSpeed);
  EXPECT_FLOAT_EQ(P().multipleSpeed, 1);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);  // the carried gem is lost

  // No rock for at least 3.5 s; with the next level the stopped routine spawns at once.
  const int32_t before = Cursor(T().rock);
  int frames = 0;
  // The cursor is compared before each step, so a rock requested in the very frame the wave
  // changes is left for the check after the loop. The limit of 400 frames keeps a change that
  // never finishes from hanging the test.
  while (S().CurentWave() == 1 && frames < 400) {
    EXPECT_EQ(Cursor(T().rock), before);
    Step(1);
    ++frames;
  }
  EXPECT_GE(frames * kStep, 3.5f - 0.52f - 0.03f);
  EXPECT_EQ(S().CurentWave(), 2);
  // The log counts levels from 0 while CurentWave() counts from 1, so both name the second level.
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "CURRENT LEVEL: 1"));
  EXPECT_EQ((Cursor(T().rock) - before + 4) % 4, 1);  // in the same frame
  const std::vector<float> next = RequestTimes(T().rock, 3.1f);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NEAR(next[0], 3, 0.021f);  // then the new level's wait
}

TEST_F(SpawnerTest, RunningPastTheLastLevelWarnsOnceAndKeepsIt) {
  LoadLevels({Steady(100, 2), Steady(100, 2)});
  LogCapture log;
  Play();
  std::vector<int> waves{S().CurentWave()};
  for (int i = 0; i < 20; ++i) {
    Seconds(1);
    if (S().CurentWave() != waves.back()) waves.push_back(S().CurentWave());
  }
  // The wave number still rises to 3 with two levels loaded; what stays is the level's data, with
  // its countdown run out.
  EXPECT_EQ(waves, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.Count("REACHED MAX LEVEL, need create more"), 1);
  EXPECT_FLOAT_EQ(S().level.activeTime, 2);
  EXPECT_LE(S().timeCountDown, 0);
}

TEST_F(SpawnerTest, GameOverStopsALevelChangeForTheRestOfTheRun) {
  LoadLevels({Steady(2, 3), Steady(2)}, /*character=*/true);
  Gm().godMode = true;
  Play();
  Seconds(3.1f);  // the level change has begun
  Gm().GameOver();
  LogCapture log;
  Seconds(5);
  EXPECT_EQ(S().CurentWave(), 1);
  Gm().Continues();  // new routines: rocks fall again; the level no longer advances
  const std::vector<float> times = RequestTimes(T().rock, 3.5f);
  // The new routine starts over with its lead, 1 + 2 = 3 s; a routine surviving from before would
  // add requests at other times.
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0], 3, 0.021f);
  Seconds(10);
  EXPECT_EQ(S().CurentWave(), 1);
  EXPECT_FALSE(log.ContainsSubstring("CURRENT LEVEL"));
}

TEST_F(SpawnerTest, GetItemDrawsByTheLevelsChances) {
  Level l = Steady(100);
  l.chanceSpawnObj = 0.3f;
  l.chanceSpawnGem = 0.8f;
  l.collectItems = {T().gem};
  l.items = {T().shieldItem};
  LoadLevels({l});
  int none = 0, gems = 0, others = 0;
  for (int i = 0; i < 4000; ++i) {
    const Template* t = S().GetItem();
    if (!t)
      ++none;
    else if (t == T().gem)
      ++gems;
    else
      ++others;
  }
  // Of 4000 draws about 2800 give nothing. The gem chance applies only to the remaining 1200 or
  // so, hence the division by gems + others below.
  EXPECT_NEAR(none / 4000.0, 0.7, 0.03);
  EXPECT_NEAR(gems / double(gems + others), 0.8, 0.04);
}

TEST_F(SpawnerTest, MissingLevelsListsOrPointsWarnWithoutDrawing) {
  {
    SCOPED_TRACE("no levels");
    LogCapture log;
    LoadLevels({});
    Play();
    Seconds(5);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "SpawnItemManager: the level list is empty; no rocks will fall"));
    EXPECT_EQ(S().GetItem(), nullptr);
  }
  {
    SCOPED_TRACE("empty lists");
    Level l = Steady(0.5f);
    l.asteroids.clear();
    l.chanceSpawnObj = 1;
    l.chanceSpawnRedPoint = 1;
    l.delaycheckSpawnRedPoint = 0.5f;
    LogCapture log;
    LoadLevels({l}, false, true);
    Play();
    Seconds(5);
    EXPECT_EQ(S().GetItem(), nullptr);
    // With a wait of 0.5 s many steps find the list empty during these 5 s, yet the warning may
    // appear only once.
    EXPECT_EQ(log.Count("SpawnItemManager: level 0 has no asteroid templates; nothing is dropped"),
              1);
    EXPECT_EQ(log.Count("SpawnItemManager: level 0 has no collectItems; nothing is dropped"), 1);
  }
  {
    SCOPED_TRACE("no points");
    LoadLevels({Steady(0.5f)});
    // The points belong to the loaded scene, so they are cleared after loading and before play
    // starts.
    S().points.clear();
    LogCapture log;
    Play();
    Seconds(3);
    EXPECT_EQ(log.Count("SpawnItemManager: level 0 has no spawn points; nothing is dropped"), 1);
    EXPECT_EQ(Cursor(T().rock), 0);
  }
}

}  // namespace
