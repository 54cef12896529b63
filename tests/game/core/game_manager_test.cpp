/*
 * Runs the game controller in a small scene, frame by frame, and checks its state changes,
 * broadcasts, time scale and character replacement. Start() loads the scene and runs the one frame
 * in which the controller registers listeners and swaps the placeholder for a spawned character.
 * Recorder components append what they hear to the global gHeard, which the tests compare in call
 * order. Tests about the moment before start-up call LoadCoreScene directly and run no frame.
 */
#include "game/core/game_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/player/player.h"
#include "tests/game/core/core_test_scene.h"
#include "tests/support/engine_fixture.h"

namespace {

// A fixed step turns each wait into a known number of frames.
constexpr float kFrame = 1.0f / 30.0f;

class GameManagerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The log is global to the program, so entries from an earlier test would otherwise show up
    // here.
    gHeard.clear();
  }

  // Loads the test scene and runs the frame in which the controller starts up.
  GameManager& Start(const CoreSceneOptions& options = {}) {
    LoadCoreScene(options);
    // Taken before the frame runs, since start-up may replace the character. With a roster the
    // placeholder is destroyed in that frame, and the pointer then serves only for comparing
    // identity.
    placeholder_ = GameManager::Instance ? GameManager::Instance->Player : nullptr;
    Frames(1, kFrame);
    return *GameManager::Instance;
  }

  ::Player* placeholder_ = nullptr;
};

// Copies the entries added after the log had `from` elements, so a test can look at one
// operation's broadcasts without clearing the log.
std::vector<std::string> HeardSince(size_t from) {
  return {gHeard.begin() + static_cast<std::ptrdiff_t>(from), gHeard.end()};
}

TEST_F(GameManagerTest, CreationTakesThePlaceholderAndItsPosition) {
  // No frame follows, so this sees what creation alone sets up: the listener list is still empty
  // and the placeholder is still the character.
  LoadCoreScene();
  GameManager* gm = GameManager::Instance;
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->State, GameState::Menu);
  ASSERT_NE(gm->Player, nullptr);
  EXPECT_EQ(gm->Player->Object().Name(), "Placeholder");
  EXPECT_EQ(gm->playerFirstPosition, (Vec3{-1.5f, -2.0f, 0}));
  EXPECT_NE(gm->characterList, nullptr);
  EXPECT_FALSE(gm->isUsedContinue);
  EXPECT_TRUE(gm->listeners.empty());
}

TEST_F(GameManagerTest, StartUpRegistersListenersOnceAndReplacesThePlaceholder) {
  // Made before the load and kept across it, so its listener lives outside the active scene when
  // the controller scans.
  SceneObject& kept = Make("Kept");
  kept.AddComponent<Recorder>()->name = "K";
  KeepAcrossLoads(kept);

  GameManager& gm = Start();

  // B registered itself before the scan; the inactive one is left out; the kept scene's
  // listener follows the active scene's; the spawned copy's listener comes last.
  ASSERT_EQ(gm.listeners.size(), 4u);
  std::vector<std::string> order;
  // The cast drops the spawned character, which is a listener but not a Recorder: four entries,
  // three names.
  for (IListener* l : gm.listeners)
    if (auto* r = dynamic_cast<Recorder*>(l)) order.push_back(r->name);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "K"}));
  ASSERT_NE(gm.Player, nullptr);
  EXPECT_NE(gm.Player, placeholder_);
  // The cast matters because the IListener part of a Player may sit at a different address from
  // the Player itself.
  EXPECT_EQ(gm.listeners.back(), static_cast<IListener*>(gm.Player));
  EXPECT_EQ(gm.Player->Object().SourceTemplate(), CoreTestCharacter());
  EXPECT_EQ(gm.Player->Object().Position(), gm.playerFirstPosition);
  EXPECT_EQ(gm.Player->Object().Rotation(), Quat::FromY(180));
  EXPECT_EQ(Scene::FindByName("Placeholder"), nullptr) << "the placeholder is destroyed";

  // Background 0 is the one shown.
  EXPECT_TRUE(Scene::FindByName("Background 0")->IsActiveSelf());
  EXPECT_FALSE(Scene::FindByName("Background 1")->IsActiveSelf());
  EXPECT_FALSE(Scene::FindByName("Background 2")->IsActiveSelf());

  gm.Pause();
  // Comparing the whole log also shows that start-up broadcast nothing and that Hidden was not
  // told.
  EXPECT_EQ(gHeard, (std::vector<std::string>{"B:IPause", "A:IPause", "K:IPause"}));
}

TEST_F(GameManagerTest, WithoutRosterThePlaceholderStaysAndIsRegistered) {
  GameManager& gm = Start({.withRoster = false});
  EXPECT_EQ(gm.Player, placeholder_);
  EXPECT_NE(
      std::find(gm.listeners.begin(), gm.listeners.end(), static_cast<IListener*>(placeholder_)),
      gm.listeners.end());
  // With nothing to spawn from, starting the game keeps the same character too.
  gm.StartGame();
  EXPECT_EQ(gm.Player, placeholder_);
  EXPECT_EQ(gm.State, GameState::Playing);
}

TEST_F(GameManagerTest, StateChangesAndTheirBroadcasts) {
  struct Case {
    const char* name;
    std::function<void(GameManager&)> op;
    GameState state;
    const char* heard;
  };
  // The cases share one controller and run in this order, each starting from the state the
  // previous one left.
  const std::vector<Case> cases = {
      {"StartGame", [](GameManager& g) { g.StartGame(); }, GameState::Playing, "IPlay"},
      {"Pause", [](GameManager& g) { g.Pause(); }, GameState::Pause, "IPause"},
      {"UnPause", [](GameManager& g) { g.UnPause(); }, GameState::Playing, "IUnPause"},
      {"GameOver", [](GameManager& g) { g.GameOver(); }, GameState::GameOver, "IGameOver"},
      {"Continues", [](GameManager& g) { g.Continues(); }, GameState::Playing, "IOnRespawn"},
      {"GameFinish", [](GameManager& g) { g.GameFinish(); }, GameState::Success, "ISuccess"},
  };
  GameManager& gm = Start({.useSlowMotionDie = false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t from = gHeard.size();
    c.op(gm);
    EXPECT_EQ(gm.State, c.state);
    const std::string h = c.heard;
    // B comes first because it registered itself before the scan found A.
    EXPECT_EQ(HeardSince(from), (std::vector<std::string>{"B:" + h, "A:" + h}));
  }

  // A level change tells everyone and leaves the state alone.
  const size_t from = gHeard.size();
  gm.NextLevelListener();
  // Success is left over from GameFinish, the last case above.
  EXPECT_EQ(gm.State, GameState::Success);
  EXPECT_EQ(HeardSince(from), (std::vector<std::string>{"B:IOnNextLevel", "A:IOnNextLevel"}));
}

TEST_F(GameManagerTest, StartGameReplacesTheCharacterAtTheStartPosition) {
  GameManager& gm = Start();
  ::Player* menuCopy = gm.Player;
  // Moved away from the start, so that a replacement copying the old character's position would be
  // noticed.
  menuCopy->Object().SetPosition({4, -2, 0});

  gm.StartGame();

  ASSERT_NE(gm.Player, nullptr);
  EXPECT_NE(gm.Player, menuCopy);
  EXPECT_EQ(gm.Player->Object().Position(), gm.playerFirstPosition);
  // The old character is marked destroyed at once but freed only at the end of the frame, so it
  // can still be asked here. The search for players therefore waits until a frame has passed.
  EXPECT_TRUE(menuCopy->Object().IsDestroyed());
  EXPECT_EQ(std::count(gm.listeners.begin(), gm.listeners.end(), static_cast<IListener*>(menuCopy)),
            0);
  EXPECT_EQ(
      std::count(gm.listeners.begin(), gm.listeners.end(), static_cast<IListener*>(gm.Player)), 1);
  Frames(1, kFrame);
  EXPECT_EQ(Scene::FindAll<::Player>().size(), 1u);
}

TEST_F(GameManagerTest, PauseFreezesScaledWaitsAndUnPauseResumesThem) {
  GameManager& gm = Start();
  Recorder& a = *Scene::FindByName("A")->GetComponent<Recorder>();
  bool fired = false;
  a.CallLater("probe", 0.1f, [&] { fired = true; });

  gm.Pause();
  EXPECT_EQ(Time::Scale(), 0);
  // Sixty frames are 2 s of real time, far beyond the 0.1 s wait, yet none of it counts at scale
  // 0.
  Frames(60, kFrame);
  EXPECT_FALSE(fired);

  gm.UnPause();
  EXPECT_EQ(Time::Scale(), 1);
  // Four frames give about 0.133 s, just past the 0.1 s wait.
  Frames(4, kFrame);
  EXPECT_TRUE(fired);
}

TEST_F(GameManagerTest, SlowMotionLastsPointTwelveScaledSecondsAndEndsAtOne) {
  GameManager& gm = Start();
  gm.GameOver();
  EXPECT_FLOAT_EQ(Time::Scale(), 0.2f);
  // 0.12 s of scaled time at 0.2 is 0.6 s of real time: 18 frames of 1/30 s.
  Frames(17, kFrame);
  EXPECT_FLOAT_EQ(Time::Scale(), 0.2f);
  // After 17 frames about 0.113 s of scaled time has passed, and after 19 about 0.127 s. Stepping
  // over frame 18, which lands right on 0.12, keeps rounding from deciding the result.
  Frames(2, kFrame);
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(GameManagerTest, UnPauseSetsExactlyOneDuringTheSlowMotion) {
  GameManager& gm = Start();
  gm.GameOver();
  // Five frames use about 0.033 s of the 0.12 s, so the slow motion is still running when UnPause
  // is called.
  Frames(5, kFrame);
  ASSERT_FLOAT_EQ(Time::Scale(), 0.2f);
  gm.UnPause();
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(GameManagerTest, NoSlowMotionWhenSwitchedOff) {
  GameManager& gm = Start({.useSlowMotionDie = false});
  gm.GameOver();
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(GameManagerTest, ContinueRespawnsAtTheStartFacingLeftAndUsesTheContinue) {
  GameManager& gm = Start({.useSlowMotionDie = false});
  gm.StartGame();
  ::Player* before = gm.Player;
  before->Object().SetPosition({5, -2, 0});
  before->velocity = {3, 0};  // running right when it dies
  // Makes sure the old character really faced right; otherwise the left-facing check after the
  // respawn would prove nothing.
  ASSERT_TRUE(before->isFacingRight());
  gm.GameOver();

  gm.Continues();

  ASSERT_NE(gm.Player, before);
  EXPECT_EQ(gm.Player->Object().Position(), gm.playerFirstPosition);
  EXPECT_FALSE(gm.Player->isFacingRight());
  EXPECT_TRUE(gm.isUsedContinue);
  // Several frames pass to show that the old rightward speed does not come back once the new
  // character is updated.
  Frames(10, kFrame);
  EXPECT_LE(gm.Player->velocity.x, 0) << "a respawned character runs left";

  // The continue stays used for the rest of the scene's life.
  gm.GameOver();
  // StartGame puts in a new character but does not give the continue back; a fresh scene does, as
  // the restart test shows.
  gm.StartGame();
  EXPECT_TRUE(gm.isUsedContinue);
}

TEST_F(GameManagerTest, RestartFromPauseGivesAFreshSceneAtTimeScaleOne) {
  GameManager& gm = Start();
  gm.StartGame();
  // Called without a death just to mark the continue as used, so that finding it unused after the
  // reload means something.
  gm.Continues();
  gm.Pause();
  ASSERT_EQ(Time::Scale(), 0);

  gm.RestartGame();
  EXPECT_EQ(Time::Scale(), 0) << "the reload itself leaves the scale alone";
  // The id is copied while the old controller is alive, because gm must not be touched after the
  // reload. Ids are compared because a new controller could be created at the old one's address.
  const uint32_t oldId = gm.Object().Id();
  ASSERT_TRUE(Engine::RunUntil(
      [&] { return GameManager::Instance && GameManager::Instance->Object().Id() != oldId; }, 30,
      kFrame));

  GameManager& fresh = *GameManager::Instance;
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_EQ(fresh.State, GameState::Menu);
  EXPECT_FALSE(fresh.isUsedContinue);
  EXPECT_EQ(Engine::ActiveScene().Name(), "core-test");
}

TEST_F(GameManagerTest, NextBackgroundShowsOneAndIgnoresIndicesPastTheEnd) {
  GameManager& gm = Start();
  auto shown = [&] {
    std::vector<bool> v;
    for (SceneObject* bg : gm.Backgrounds) v.push_back(bg->IsActiveSelf());
    return v;
  };
  gm.NextBackground(2);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  // With three backgrounds the valid indices are 0 to 2, so 3 must leave the current one showing.
  gm.NextBackground(3);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  gm.NextBackground(1);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
}

TEST_F(GameManagerTest, ClosestChasingObject) {
  GameManager& gm = Start();
  // With nobody chasing, the distance is reported as 0, so a caller cannot tell that from an
  // object at the same spot without asking ChasingEnemy().
  EXPECT_EQ(gm.GetClosestEnemyChasing(), 0);

  const Vec3 p = gm.Player->Object().Position();
  SceneObject& far = Make("Far");
  far.SetPosition(p + Vec3{3, 4, 9});  // 5 in the plane; z does not count
  SceneObject& near = Make("Near");
  // 2 in the plane; with z counted it would be about 7.3.
  near.SetPosition(p + Vec3{0, -2, -7});
  // Both insertion orders are tried, so returning simply the first or the last entry would fail.
  for (const auto& order : {std::vector<SceneObject*>{&far, &near}, {&near, &far}}) {
    for (SceneObject* o : order) gm.AddChasingEnemy(o);
    // Adding the same object again must not add a second entry, so the count stays at 2 and one
    // removal each empties the list.
    gm.AddChasingEnemy(order.front());
    EXPECT_EQ(gm.ChasingEnemy(), 2);
    EXPECT_FLOAT_EQ(gm.GetClosestEnemyChasing(), 2);
    for (SceneObject* o : order) gm.RemoveChasingEnemy(o);
    EXPECT_EQ(gm.ChasingEnemy(), 0);
  }
}

TEST_F(GameManagerTest, AListenerAddedTwiceHearsOnceAndRemovedHearsNothing) {
  GameManager& gm = Start();
  SceneObject& extra = Make("Extra");
  auto* r = extra.AddComponent<Recorder>();
  r->name = "X";
  gm.AddListener(r);
  gm.AddListener(r);
  gm.Pause();
  EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), "X:IPause"), 1);

  gm.RemoveListener(r);
  gm.UnPause();
  EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), "X:IUnPause"), 0);
}

TEST_F(GameManagerTest, AListenerWhoseObjectWasFreedIsSkipped) {
  GameManager& gm = Start();
  SceneObject& doomed = Make("Doomed");
  auto* r = doomed.AddComponent<Recorder>();
  r->name = "D";
  gm.AddListener(r);
  const size_t before = gm.listeners.size();
  Destroy(doomed);
  Frames(1, kFrame);  // freed at the end of the frame

  gm.Pause();
  EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), "D:IPause"), 0);
  // The entry of the freed listener stays in the list until a broadcast finds it dead and drops
  // it, which is why the size is checked after Pause.
  EXPECT_EQ(gm.listeners.size(), before - 1);
}

// A new object made where a freed listener was, before a broadcast dropped that one's entry,
// is a listener of its own: before, the stale entry made it count as registered, so it never
// heard a broadcast (a gem that never popped at a continue; which address the allocator hands
// out again differs between the desktop and the browser build, so their replays parted).
TEST_F(GameManagerTest, AListenerMadeWhereAFreedOneWasIsRegistered) {
  GameManager& gm = Start();
  SceneObject& doomed = Make("Doomed");
  auto* old = doomed.AddComponent<Recorder>();
  gm.AddListener(old);
  // Kept as a plain address for comparison; the object behind it is never read again.
  const void* oldAddress = old;
  Destroy(doomed);
  Frames(1, kFrame);  // freed at the end of the frame; its entry waits for a broadcast
  Recorder* reused = nullptr;
  // Address reuse is up to the allocator, so up to 64 new listeners are made in the hope that one
  // lands on the old spot. Without a match the test is skipped, since the situation never arose.
  for (int i = 0; i < 64 && !reused; ++i) {
    auto* r = Make("New").AddComponent<Recorder>();
    if (static_cast<const void*>(r) == oldAddress) reused = r;
  }
  if (!reused) GTEST_SKIP() << "the allocator handed the freed address to no new listener";
  reused->name = "N";
  gm.AddListener(reused);
  gm.Pause();
  EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), "N:IPause"), 1);
  // Removal has to find the new listener's own entry at the shared address, or it would still hear
  // the UnPause.
  gm.RemoveListener(reused);
  gm.UnPause();
  EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), "N:IUnPause"), 0);
}

TEST_F(GameManagerTest, PointsAddUp) {
  GameManager& gm = Start();
  gm.AddPoint(3, {});
  // The second argument has no effect on the total: 3 + 4 = 7.
  gm.AddPoint(4, {1, 2, 3});
  EXPECT_EQ(gm.Point, 7);
}

TEST_F(GameManagerTest, InstanceIsClearedWithItsScene) {
  Start();
  ASSERT_NE(GameManager::Instance, nullptr);
  // The static pointer outlives the scene, so it has to be cleared on teardown, or null checks on
  // Instance elsewhere would pass for a freed controller.
  Engine::Reset();
  EXPECT_EQ(GameManager::Instance, nullptr);
}

}  // namespace
