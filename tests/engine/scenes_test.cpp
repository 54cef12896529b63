/*
 * Checks how a load replaces the active scene: in the background over several frames, by reload,
 * with an unknown name, and when requested in the middle of a frame. SetUp registers two scenes
 * that each build one object with a Marker, whose static counter is zeroed there because it
 * outlives a test. Tests request a load, step frames, then look at the active scene's name and at
 * what became of the old objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

struct Marker : Component {
  static inline int creates = 0;
  void OnCreate() override { ++creates; }
};

class ScenesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Marker::creates = 0;
    Scenes::Register("one", 0, [](Scene& s) { s.CreateObject("in-one").AddComponent<Marker>(); });
    Scenes::Register("two", 1, [](Scene& s) { s.CreateObject("in-two").AddComponent<Marker>(); });
  }
};

TEST_F(ScenesTest, BackgroundLoadTakesItsFramesUpToPointNineThenCompletesAtFrameEnd) {
  for (int frames : {Scenes::kDefaultLoadFrames, 1, 2, 4}) {
    SCOPED_TRACE(frames);
    Scenes::SetLoadFrames(frames);
    Scenes::Load("one");
    auto load = Scenes::LoadInBackground("two");
    std::vector<float> seen;  // before each frame
    while (!load->IsDone() && seen.size() < 20) {
      // Sampled before the frame runs, so seen gets one entry per frame the load takes. In a
      // one-frame load the first sample is also the last, so front is 0.9 there and not 0.
      seen.push_back(load->Progress());
      EXPECT_EQ(Engine::ActiveScene().Name(), "one");
      Frames(1);
    }
    ASSERT_TRUE(load->IsDone());
    EXPECT_EQ(Engine::ActiveScene().Name(), "two");
    ASSERT_EQ(seen.size(), static_cast<size_t>(frames));
    EXPECT_FLOAT_EQ(seen.front(), frames == 1 ? 0.9f : 0.0f);
    EXPECT_FLOAT_EQ(seen.back(), 0.9f);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_FLOAT_EQ(load->Progress(), 1.0f);
  }
}

TEST_F(ScenesTest, ReloadRebuildsTheSceneAndKeptObjectsSurvive) {
  Scenes::Load("one");
  SceneObject& kept = Engine::ActiveScene().CreateObject("kept");
  KeepAcrossLoads(kept);
  Ref<SceneObject> oldObject = Scene::FindByName("in-one");
  auto load = Scenes::Reload();
  Engine::RunUntil([&] { return load->IsDone(); }, 20, kDt);
  EXPECT_EQ(Engine::ActiveScene().Name(), "one");
  EXPECT_FALSE(oldObject) << "the old scene's objects are gone";
  EXPECT_NE(Scene::FindByName("in-one"), nullptr);
  EXPECT_EQ(Scene::FindByName("kept"), &kept);
  // One from the first load and one from the reload; the kept object carries no Marker.
  EXPECT_EQ(Marker::creates, 2);
}

TEST_F(ScenesTest, UnknownSceneFailsWithAnErrorNamingIt) {
  LogCapture log;
  Scenes::Load("one");
  auto load = Scenes::LoadInBackground("nowhere");
  Frames(10);
  EXPECT_TRUE(load->Failed());
  EXPECT_FALSE(load->IsDone());
  EXPECT_EQ(Engine::ActiveScene().Name(), "one");
  EXPECT_TRUE(log.ContainsSubstring("'nowhere'"));
}

TEST_F(ScenesTest, LoadDuringAFrameSwitchesAtItsEnd) {
  Scenes::Load("one");
  struct Loader : Component {
    void OnFrame() override {
      // OnFrame writes to its own members after Load returns, so the old scene must outlive the
      // call. The done flag limits it to one request.
      if (!done) Scenes::Load("two");
      done = true;
      stillHere = Engine::ActiveScene().Name() == "one";
    }
    bool done = false;
    bool stillHere = false;
  };
  static_assert(sizeof(Loader) > 0);
  Ref<Loader> loader = Engine::ActiveScene().CreateObject("loader").AddComponent<Loader>();
  Frames(1);  // starts, runs its frame step, asks for the load
  EXPECT_EQ(Engine::ActiveScene().Name(), "two");
  EXPECT_FALSE(loader);
}

}  // namespace
