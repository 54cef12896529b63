/*
 * Pins down how an Animator behaves as a component: typed parameters, clip lengths by name, when
 * it counts as initialized, and how its play time advances. The fixture drives the engine by hand:
 * objects come from Make or from a registered template, and Frames steps time by a fixed amount,
 * so the expected times can be worked out exactly. ClipReader records what a sibling component
 * sees during its own OnEnable, which the test reads afterwards.
 */
#include "engine/animator.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace {

// Reads the sibling animator in its OnEnable, as an effect timing itself by a clip does.
class ClipReader : public Component {
 public:
  bool initialized = false;
  // Starts at a value OnEnable never stores here: it writes 0 or the clip's length, so -1 left
  // over would mean the hook did not run.
  float length = -1;
  void OnEnable() override {
    const Animator* a = GetComponent<Animator>();
    initialized = a->IsInitialized();
    length = initialized ? a->ClipLength("pop") : 0;
  }
};

using AnimatorTest = EngineTest;

TEST_F(AnimatorTest, ParametersReadBackAndAbsentOnesAreZero) {
  auto* a = Make("a").AddComponent<Animator>();
  EXPECT_FALSE(a->GetBool("run"));
  EXPECT_EQ(a->GetInt("state"), 0);
  EXPECT_EQ(a->GetFloat("blend"), 0.0f);

  a->SetBool("run", true);
  a->SetInt("state", 3);
  a->SetFloat("blend", 0.25f);
  a->SetInt("state", -2);  // overwrite
  a->SetBool("dead", false);
  EXPECT_TRUE(a->GetBool("run"));
  EXPECT_FALSE(a->GetBool("dead"));
  EXPECT_EQ(a->GetInt("state"), -2);
  EXPECT_EQ(a->GetFloat("blend"), 0.25f);
  // Each kind has its own names.
  EXPECT_EQ(a->GetInt("run"), 0);
  EXPECT_FALSE(a->GetBool("state"));
}

TEST_F(AnimatorTest, ClipLengthIsTheFirstExactMatch) {
  auto* a = Make("a").AddComponent<Animator>();
  a->AddClip("pop", 0.4f);
  a->AddClip("idle", 1.5f);
  // A second clip of the same name must not hide the first, so "pop" stays 0.4.
  a->AddClip("pop", 9.0f);
  EXPECT_EQ(a->ClipLength("pop"), 0.4f);
  EXPECT_EQ(a->ClipLength("idle"), 1.5f);
  // Matching is by case and by whole name: neither "Pop" nor the prefix "po" finds the clip, and a
  // miss gives 0.
  EXPECT_EQ(a->ClipLength("Pop"), 0.0f);
  EXPECT_EQ(a->ClipLength("po"), 0.0f);
}

TEST_F(AnimatorTest, InitializedOnlyOnceCreatedWithClips) {
  const Template* t = Templates::Add("test.animator", [](SceneObject& root) {
    root.AddComponent<Animator>()->AddClip("pop", 0.5f);
  });
  EXPECT_FALSE(t->Get<Animator>()->IsInitialized()) << "a prototype is never created";

  // Made inactive, so that creation is held back until SetActive(true) and both sides of it can be
  // checked.
  SceneObject* parked = InstantiateInactive(*t, {}, Quat::Identity());
  auto* a = parked->GetComponent<Animator>();
  EXPECT_FALSE(a->IsInitialized());
  parked->SetActive(true);
  EXPECT_TRUE(a->IsInitialized());
  parked->SetActive(false);
  EXPECT_TRUE(a->IsInitialized()) << "stays created while parked";

  EXPECT_FALSE(Make("bare").AddComponent<Animator>()->IsInitialized()) << "no clips";
}

TEST_F(AnimatorTest, ASiblingEnabledBeforeTheAnimatorSeesItInitialized) {
  // The reader comes first, so its OnEnable runs before the animator's OnCreate.
  const Template* t = Templates::Add("test.animator.reader", [](SceneObject& root) {
    root.AddComponent<ClipReader>();
    root.AddComponent<Animator>()->AddClip("pop", 0.5f);
  });
  SceneObject* o = InstantiateInactive(*t, {}, Quat::Identity());
  o->SetActive(true);
  const auto* r = o->GetComponent<ClipReader>();
  EXPECT_TRUE(r->initialized);
  EXPECT_EQ(r->length, 0.5f);
}

TEST_F(AnimatorTest, PlayTimeCountsScaledTimeTimesSpeedSinceEnabled) {
  SceneObject& o = Make("a");
  auto* a = o.AddComponent<Animator>();
  a->speed = 2;
  // 10 frames of 0.05 s at speed 2 give 1.0.
  Frames(10, 0.05f);
  EXPECT_NEAR(a->PlayTime(), 1.0f, 1e-4f);

  Time::SetScale(0.5f);
  // At half scale the same ten frames add 10 * 0.05 * 0.5 * 2 = 0.5, and at scale 0 the next five
  // add nothing.
  Frames(10, 0.05f);
  EXPECT_NEAR(a->PlayTime(), 1.5f, 1e-4f);
  Time::SetScale(0);
  Frames(5, 0.05f);
  EXPECT_NEAR(a->PlayTime(), 1.5f, 1e-4f);

  Time::SetScale(1);
  o.SetActive(false);
  o.SetActive(true);
  // Enabling again starts the count from zero; two frames then give 2 * 0.05 * 2 = 0.2.
  EXPECT_EQ(a->PlayTime(), 0.0f);
  Frames(2, 0.05f);
  EXPECT_NEAR(a->PlayTime(), 0.2f, 1e-4f);
}

}  // namespace
