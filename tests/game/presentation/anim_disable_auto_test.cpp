/*
 * Checks an effect that takes a random size and picture each time it is switched on and switches
 * itself off when its clip has run. The fixture parks such an effect inactive; the tests switch it
 * on and step time to just before or just after the expected end. The last test asks for clip
 * lengths by name directly.
 */
#include "game/presentation/anim_disable_auto.h"

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/sprite_view.h"
#include "game/presentation/animation_helper.h"
#include "tests/support/engine_fixture.h"

namespace {

class AnimDisableAutoTest : public EngineTest {
 protected:
  // An effect parked inactive, like a pool copy.
  SceneObject& Effect(float clipLength, const std::string& clipName = "clipTrigger") {
    SceneObject& o = Make("Effect");
    // A depth of 3 lies outside the random range of 0.5 to 1, so a changed z would show.
    o.localScale = {1, 1, 3};
    auto* anim = o.AddComponent<Animator>();
    anim->AddClip(clipName, clipLength);
    auto* effect = o.AddComponent<AnimDisableAuto>();
    effect->SpriteRandom = o.AddComponent<SpriteView>();
    o.SetActive(false);
    return o;
  }
};

TEST_F(AnimDisableAutoTest, EachShowingGetsItsOwnSizeAndEndsAfterTheClip) {
  SceneObject& o = Effect(0.5f);
  const Picture* a = Pictures::Add({"anim_test_a", {1, 1}});
  const Picture* b = Pictures::Add({"anim_test_b", {1, 1}});
  o.GetComponent<AnimDisableAuto>()->RandomSprite = {a, b};
  bool stretched = false;
  for (int i = 0; i < 20; ++i) {
    o.SetActive(true);
    const Vec3 s = o.localScale;
    EXPECT_GE(s.x, 0.5f);
    EXPECT_LE(s.x, 1);
    EXPECT_GE(s.y, 0.5f);
    EXPECT_LE(s.y, 1);
    EXPECT_EQ(s.z, 3);  // the object's own depth scale stays
    // Gathered over 20 showings, because a single one may draw nearly equal sides.
    stretched |= std::abs(s.x - s.y) > 0.01f;
    const Picture* p = o.GetComponent<SpriteView>()->picture;
    EXPECT_TRUE(p == a || p == b);
    RunSeconds(0.45f);
    EXPECT_TRUE(o.IsActiveSelf());
    RunSeconds(0.1f);
    EXPECT_FALSE(o.IsActiveSelf());
  }
  EXPECT_TRUE(stretched);  // width and height are drawn separately
}

TEST_F(AnimDisableAutoTest, WithoutTheClipTheLifetimeIsZero) {
  // No clip has the name looked for, so the lifetime is 0 and one frame is enough to end the
  // showing.
  SceneObject& o = Effect(0.5f, "another clip");
  o.SetActive(true);
  Frames(1);
  EXPECT_FALSE(o.IsActiveSelf());
}

TEST_F(AnimDisableAutoTest, SwitchedOnAgainRestartsItsLifetime) {
  SceneObject& o = Effect(0.5f);
  o.SetActive(true);
  RunSeconds(0.3f);
  o.SetActive(false);
  o.SetActive(true);
  RunSeconds(0.3f);
  EXPECT_TRUE(o.IsActiveSelf());  // the first switch-off, due at 0.5 s, was cancelled
  // Now 0.3 + 0.25 = 0.55 s into the second showing, past the clip's 0.5 s.
  RunSeconds(0.25f);
  EXPECT_FALSE(o.IsActiveSelf());
}

TEST_F(AnimDisableAutoTest, ClipLengthNeedsAnInitialisedAnimator) {
  SceneObject& o = Make("Anim");
  auto* anim = o.AddComponent<Animator>();
  EXPECT_EQ(AnimationHelper::getAnimationLength(anim, "clipTrigger"), 0);  // no clips yet
  anim->AddClip("clipTrigger", 0.75f);
  // A second clip of the same name: the lookup has to return the first, 0.75.
  anim->AddClip("clipTrigger", 2);
  Frames(1);
  EXPECT_FLOAT_EQ(AnimationHelper::getAnimationLength(anim, "clipTrigger"), 0.75f);
  EXPECT_EQ(AnimationHelper::getAnimationLength(anim, "missing"), 0);
  EXPECT_EQ(AnimationHelper::getAnimationLength(nullptr, "clipTrigger"), 0);
}

}  // namespace
