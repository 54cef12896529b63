/*
 * Checks when the engine calls component hooks and how objects, parents, templates and scenes
 * affect that. Recorder components append "id:hook" to the shared g_calls list; a test changes the
 * scene, runs frames through Frames and compares the list with the calls it expects. The list is
 * cleared before each test and between its stages, so a comparison covers just the calls since the
 * last clear. Frame lengths matter: a frame of 0.02 s brings a physics step, while several shorter
 * ones have to add up to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

std::vector<std::string> g_calls;

class Recorder : public Component {
 public:
  // Read anew at each hook, so an id set after AddComponent shows only in later entries: on an
  // active object create and enable are by then logged as "r".
  std::string id = "r";
  void OnCreate() override { g_calls.push_back(id + ":create"); }
  void OnEnable() override { g_calls.push_back(id + ":enable"); }
  void OnStart() override { g_calls.push_back(id + ":start"); }
  void OnPhysicsStep() override { g_calls.push_back(id + ":physics"); }
  void OnFrame() override { g_calls.push_back(id + ":frame"); }
  void OnDisable() override { g_calls.push_back(id + ":disable"); }
  void OnDestroy() override { g_calls.push_back(id + ":destroy"); }
};

// Creates another object during its first frame step.
class Spawner : public Component {
 public:
  Recorder* spawned = nullptr;
  void OnFrame() override {
    // Without this guard each later frame would add another child and its calls.
    if (spawned) return;
    spawned = Object().GetScene()->CreateObject("child").AddComponent<Recorder>();
  }
};

class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
  }
};

TEST_F(LifecycleTest, HooksRunInOrderAcrossTheObjectsLife) {
  SceneObject& o = Make("o");
  o.AddComponent<Recorder>();
  // On an active object AddComponent runs create and enable before it returns; start waits for the
  // first frame.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:create", "r:enable"}));
  g_calls.clear();

  Frames(1, 0.02f);  // exactly one physics step
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:start", "r:physics", "r:frame"}));
  g_calls.clear();

  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:disable", "r:enable"}));
  g_calls.clear();

  Destroy(o);
  // Destroy marks the object at once but its memory stays until the end of the next frame, so the
  // reference may be read here and no longer after Frames.
  EXPECT_TRUE(o.IsDestroyed());
  Frames(1, 0.01f);  // no physics step this frame; the object is freed at its end
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:disable", "r:destroy"}));
  EXPECT_EQ(Engine::ActiveScene().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedOnFirstActivationOnly) {
  SceneObject& o = Make("o");
  o.SetActive(false);
  // An inactive object holds back create as well as enable, so the next two frames log nothing.
  auto* r = o.AddComponent<Recorder>();
  Frames(2, 0.005f);
  EXPECT_TRUE(g_calls.empty());
  o.SetActive(true);
  Frames(1, 0.005f);
  // The three frames so far add up to 0.015 s, short of the 0.02 s that gives a physics step, so
  // the list has none.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:create", "r:enable", "r:start", "r:frame"}));
  g_calls.clear();
  r->SetEnabled(false);
  Frames(1, 0.005f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:disable"}));
}

TEST_F(LifecycleTest, ObjectCreatedDuringAFrameStartsInTheNextFrame) {
  Make("spawner").AddComponent<Spawner>();
  Frames(1, 0.005f);
  // The child's create and enable ran inside the spawner's frame step, but an object made during a
  // pass is not stepped in that pass.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:create", "r:enable"}));
  g_calls.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:start", "r:frame"}));
}

TEST_F(LifecycleTest, ParentDeactivationReachesChildrenAndActiveSelfIsKept) {
  SceneObject& parent = Make("p");
  SceneObject& child = Make("c", &parent);
  child.AddComponent<Recorder>()->id = "c";
  parent.SetActive(false);
  // IsActiveSelf reads the object's own switch, IsActive also takes the parent into account. As
  // the child's switch stays on, activating the parent brings the child back.
  EXPECT_TRUE(child.IsActiveSelf());
  EXPECT_FALSE(child.IsActive());
  EXPECT_EQ(g_calls.back(), "c:disable");
  parent.SetActive(true);
  EXPECT_TRUE(child.IsActive());
  EXPECT_EQ(g_calls.back(), "c:enable");
}

TEST_F(LifecycleTest, DestroyingAParentFreesTheWholeTreeAndRefsReadNull) {
  SceneObject& parent = Make("p");
  SceneObject& child = Make("c", &parent);
  Ref<Recorder> ref = child.AddComponent<Recorder>();
  Destroy(parent);
  EXPECT_EQ(ref.Get(), nullptr) << "a destroyed object reads null at once";
  Frames(1);
  EXPECT_EQ(Engine::ActiveScene().ObjectCount(), 0u);
  // Asked again once the memory is gone: the ref must still read as empty.
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, WorldTransformFollowsParent) {
  SceneObject& parent = Make("p");
  parent.localPosition = {2, 3, 0};
  parent.localScale = {2, 2, 1};
  SceneObject& child = Make("c", &parent);
  child.localPosition = {1, 0, 0};
  // The parent's scale applies before its offset: 2 + 1 * 2 = 4 in x, 3 + 0 * 2 = 3 in y.
  EXPECT_EQ(child.Position(), (Vec3{4, 3, 0}));
  child.SetPosition({0, 0, 0});
  // The inverse way: the local position becomes (0 - 2) / 2 = -1 in x and (0 - 3) / 2 = -1.5 in y.
  EXPECT_EQ(child.localPosition, (Vec3{-1, -1.5f, 0}));
  // Detaching keeps the world position; an unchanged local position would put the child at (-1,
  // -1.5, 0).
  child.SetParent(nullptr);
  EXPECT_EQ(child.Position(), (Vec3{0, 0, 0}));
}

TEST_F(LifecycleTest, TemplatesBuildLiveCopiesAndANeverLivePrototype) {
  const Template* t = Templates::Add("test.recorder", [](SceneObject& root) {
    root.AddComponent<Recorder>()->id = "t";
    root.CreateChild("part").tag = "Part";
  });
  EXPECT_NE(t->Id(), 0);
  EXPECT_EQ(t->Id(), Template::IdOf("test.recorder"));
  ASSERT_NE(t->Get<Recorder>(), nullptr);
  EXPECT_TRUE(g_calls.empty()) << "the prototype runs no hooks";

  SceneObject* copy = Instantiate(*t, {1, 2, 0}, Quat::Identity());
  // Logged as "t" and not "r": on a copy the builder's values are in place before create runs.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"t:create", "t:enable"}));
  EXPECT_EQ(copy->Position(), (Vec3{1, 2, 0}));
  EXPECT_EQ(copy->SourceTemplate(), t);
  ASSERT_NE(copy->FindChild("part"), nullptr);
  EXPECT_TRUE(copy->FindChild("part")->IsActive());

  g_calls.clear();
  SceneObject* parked = InstantiateInactive(*t, {0, 100, 0}, Quat::Identity());
  EXPECT_TRUE(g_calls.empty());
  parked->SetActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"t:create", "t:enable"}));
}

// Switches other objects during its frame step.
class Switcher : public Component {
 public:
  std::vector<SceneObject*> on, off;
  void OnFrame() override {
    g_calls.push_back("switch:frame");
    for (SceneObject* o : on) o->SetActive(true);
    for (SceneObject* o : off) o->SetActive(false);
    on.clear();
    off.clear();
  }
};

// The calls without the physics steps (which come as the frame times add up to one).
std::vector<std::string> WithoutPhysics() {
  std::vector<std::string> out;
  for (const std::string& c : g_calls)
    if (!c.ends_with(":physics")) out.push_back(c);
  return out;
}

// The loop keeps lists of the objects that have steps to run; they must give the order and the
// reach of a walk over every object.
TEST_F(LifecycleTest, StepsFollowSceneOrderAsObjectsAreSwitchedDuringThePass) {
  SceneObject& early = Make("early");
  early.AddComponent<Recorder>()->id = "early";
  SceneObject& sw = Make("switcher");
  auto* switcher = sw.AddComponent<Switcher>();
  SceneObject& late = Make("late");
  late.AddComponent<Recorder>()->id = "late";
  SceneObject& victim = Make("victim");
  victim.AddComponent<Recorder>()->id = "victim";
  Frames(1, 0.005f);  // all started
  early.SetActive(false);
  late.SetActive(false);
  Frames(1, 0.005f);  // the switched-off ones are passed over (and dropped from the lists)
  g_calls.clear();

  // The turn of early has passed when it is enabled, that of late is still to come, and victim is
  // disabled before its turn, so it logs no frame step.
  switcher->on = {&early, &late};
  switcher->off = {&victim};
  Frames(1, 0.005f);
  // Switched on during the pass: only the one after the switcher steps in this frame.
  EXPECT_EQ(WithoutPhysics(),
            (std::vector<std::string>{"switch:frame", "early:enable", "late:enable",
                                      "victim:disable", "late:frame"}));
  g_calls.clear();
  victim.SetActive(true);
  Frames(1, 0.005f);
  EXPECT_EQ(WithoutPhysics(),
            (std::vector<std::string>{"victim:enable", "early:frame", "switch:frame", "late:frame",
                                      "victim:frame"}));
}

TEST_F(LifecycleTest, ObjectWithoutStepsStepsOnceItGetsAComponentWithSome) {
  SceneObject& o = Make("plain");
  o.AddComponent<Component>();
  // The loop may then leave the object out of its walks, and adding the Recorder has to bring it
  // back in.
  Frames(2, 0.02f);  // learns that it has nothing to step
  auto* r = o.AddComponent<Recorder>();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:create", "r:enable"}));
  g_calls.clear();
  Frames(1, 0.02f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:start", "r:physics", "r:frame"}));
  g_calls.clear();
  r->SetEnabled(false);
  Frames(1, 0.02f);
  r->SetEnabled(true);
  Frames(1, 0.02f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:disable", "r:enable", "r:physics", "r:frame"}));
}

// The walks keep, per object, which of its components step: a removed component shifts the
// ones after it, and an object may hold more components than the record has places for.
TEST_F(LifecycleTest, EveryStepperOfAnObjectStepsInOrderAfterARemovalAndPastSixtyFour) {
  SceneObject& o = Make("crowded");
  std::vector<Recorder*> steppers;
  Component* removed = nullptr;
  // Every third component is idle: 0, 3 and so on to 69 make 24 idle ones and 46 recorders.
  // Recorders 64, 65, 67 and 68 lie past the first sixty-four places.
  for (int i = 0; i < 70; ++i) {
    if (i % 3 == 0) {
      Component* idle = o.AddComponent<Component>();  // leaves the step hooks alone
      if (i == 30) removed = idle;
      continue;
    }
    steppers.push_back(o.AddComponent<Recorder>());
    steppers.back()->id = std::to_string(i);
  }
  // Builds the expected calls in the order the components were added; -1 matches no id and so
  // skips none.
  const auto frames = [&](int skipped) {
    std::vector<std::string> out;
    for (Recorder* r : steppers)
      if (r->id != std::to_string(skipped)) out.push_back(r->id + ":frame");
    return out;
  };
  Frames(1, 0.005f);
  steppers[5]->SetEnabled(false);  // component 8
  g_calls.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(WithoutPhysics(), frames(8));
  // Component 30 is idle, so no expected call changes, yet the recorders from 31 on move down one
  // place; a stale record would step the wrong components.
  o.RemoveComponent(removed);
  Frames(1, 0.005f);  // gone at the end of this frame
  g_calls.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(WithoutPhysics(), frames(8));
  steppers[5]->SetEnabled(true);
  g_calls.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(WithoutPhysics(), frames(-1));
}

TEST_F(LifecycleTest, KeptObjectsStepAfterTheActiveSceneAndKeepSteppingAfterTheMove) {
  SceneObject& kept = Make("kept");
  kept.AddComponent<Recorder>()->id = "kept";
  SceneObject& stays = Make("stays");
  stays.AddComponent<Recorder>()->id = "stays";
  Frames(1, 0.005f);
  // Moves the object into the kept scene, which steps after the active one: it was created first
  // but now comes last.
  KeepAcrossLoads(kept);
  g_calls.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(WithoutPhysics(), (std::vector<std::string>{"stays:frame", "kept:frame"}));
  // Leaves the active scene empty; the kept scene must be stepped all the same.
  Destroy(stays);
  Frames(1, 0.005f);
  g_calls.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(WithoutPhysics(), (std::vector<std::string>{"kept:frame"}));
}

TEST_F(LifecycleTest, FindsSkipInactiveUnlessAskedAndSeeKeptObjects) {
  SceneObject& a = Make("a");
  a.tag = "Thing";
  a.AddComponent<Recorder>();
  a.SetActive(false);
  EXPECT_EQ(Scene::FindFirst<Recorder>(), nullptr);
  EXPECT_NE(Scene::FindFirst<Recorder>(true), nullptr);
  EXPECT_EQ(Scene::FindWithTag("Thing"), nullptr);
  a.SetActive(true);
  EXPECT_EQ(Scene::FindWithTag("Thing"), &a);
  KeepAcrossLoads(a);
  EXPECT_EQ(a.GetScene(), &Engine::KeptScene());
  EXPECT_EQ(Scene::FindFirst<Recorder>(), a.GetComponent<Recorder>());
}

}  // namespace
