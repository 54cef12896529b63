#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

std::vector<std::string> g_calls;

class Recorder : public Component {
 public:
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
  EXPECT_TRUE(o.IsDestroyed());
  Frames(1, 0.01f);  // no physics step this frame; the object is freed at its end
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:disable", "r:destroy"}));
  EXPECT_EQ(Engine::ActiveScene().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedOnFirstActivationOnly) {
  SceneObject& o = Make("o");
  o.SetActive(false);
  auto* r = o.AddComponent<Recorder>();
  Frames(2, 0.005f);
  EXPECT_TRUE(g_calls.empty());
  o.SetActive(true);
  Frames(1, 0.005f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:create", "r:enable", "r:start", "r:frame"}));
  g_calls.clear();
  r->SetEnabled(false);
  Frames(1, 0.005f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r:disable"}));
}

TEST_F(LifecycleTest, ObjectCreatedDuringAFrameStartsInTheNextFrame) {
  Make("spawner").AddComponent<Spawner>();
  Frames(1, 0.005f);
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
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, WorldTransformFollowsParent) {
  SceneObject& parent = Make("p");
  parent.localPosition = {2, 3, 0};
  parent.localScale = {2, 2, 1};
  SceneObject& child = Make("c", &parent);
  child.localPosition = {1, 0, 0};
  EXPECT_EQ(child.Position(), (Vec3{4, 3, 0}));
  child.SetPosition({0, 0, 0});
  EXPECT_EQ(child.localPosition, (Vec3{-1, -1.5f, 0}));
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
