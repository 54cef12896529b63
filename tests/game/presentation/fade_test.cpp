/*
 * Checks two timed screen effects by stepping frames and reading what they write to their scene
 * objects. FadeEffect scales an overlay around a target, and FadeInOutEffect takes an image
 * through fade in, hold and fade out by changing its alpha and its active flag. Both run on scaled
 * time, so a time scale of zero must freeze them in mid-course.
 */
#include <gtest/gtest.h>

#include "engine/sprite_view.h"
#include "game/presentation/fade_effect.h"
#include "game/presentation/fade_in_out_effect.h"
#include "tests/support/engine_fixture.h"

namespace {

class FocusFadeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneObject& root = Make("FocusFade");
    fade = root.AddComponent<FadeEffect>();
    overlay = &Make("Overlay", &root);
    fade->fadeObj = overlay;
    // The two parts differ, so the tests can see that facing mirrors x and leaves y alone.
    fade->offset = {0.5f, 0.25f};
    target = &Make("Character");
    target->SetPosition({3, -2, 0});
    Frames(1);
  }

  float Scale() const { return overlay->localScale.x; }

  FadeEffect* fade = nullptr;
  SceneObject* overlay = nullptr;
  SceneObject* target = nullptr;
};

TEST_F(FocusFadeTest, ClosesOnTheTargetInOneSecondWithTheOffsetMirroredByFacing) {
  EXPECT_FLOAT_EQ(fade->currentSize, 12);

  fade->FocusTarget(target, 1.5f, 1, /*isFacingRight=*/false);
  RunSeconds(0.5f);
  // Halfway between 12 and 1.5 is 6.75; one frame at 60 a second moves the scale by 0.175, so the
  // tolerance allows about one frame.
  EXPECT_NEAR(Scale(), 12 + (1.5f - 12) * 0.5f, 0.2f);
  EXPECT_FLOAT_EQ(overlay->Position().x, 3 - 0.5f);
  EXPECT_FLOAT_EQ(overlay->Position().y, -2 + 0.25f);
  RunSeconds(0.5f + 2 * kDt);
  EXPECT_FLOAT_EQ(Scale(), 1.5f);
  EXPECT_FLOAT_EQ(fade->currentSize, 1.5f);

  // Opening again interpolates from the size at rest, facing right this time.
  fade->FocusTarget(target, 12, 1, /*isFacingRight=*/true);
  // No frame has run since the call: FocusTarget places the overlay itself.
  EXPECT_FLOAT_EQ(overlay->Position().x, 3 + 0.5f);
  RunSeconds(1 + 2 * kDt);
  EXPECT_FLOAT_EQ(Scale(), 12);
}

TEST_F(FocusFadeTest, StandsStillWhilePausedAndSurvivesTheTargetGoingAway) {
  fade->FocusTarget(target, 1.5f, 1, true);
  Frames(6);
  const float scale = Scale();
  Time::SetScale(0);
  RunSeconds(2);
  EXPECT_FLOAT_EQ(Scale(), scale);
  Time::SetScale(1);

  // Kept so that the check after the target is destroyed can show the overlay staying put while
  // its scale goes on to 1.5.
  const Vec3 at = overlay->Position();
  Destroy(*target);
  RunSeconds(1.2f);
  EXPECT_FLOAT_EQ(Scale(), 1.5f);
  EXPECT_EQ(overlay->Position(), at);
}

class FlashTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Wired before it goes live, as a scene is.
    SceneObject& root = Make("Flash");
    root.SetActive(false);
    flash = root.AddComponent<FadeInOutEffect>();
    sprite = Make("FlashImage", &root).AddComponent<SpriteView>();
    flash->image = sprite;
    root.SetActive(true);
    Frames(1);
  }

  bool Shown() const { return sprite->Object().IsActiveSelf(); }
  float Alpha() const { return sprite->color.a; }

  FadeInOutEffect* flash = nullptr;
  SpriteView* sprite = nullptr;
};

// The full course is 1 s in, 0.5 s held and 1 s out, 2.5 s in total. The checks fall at about 0.5,
// 1.0, 1.45, 2.05 and 2.6 s: half in, full, still held, partly out, hidden.
TEST_F(FlashTest, HiddenUntilAskedThenInHoldOut) {
  EXPECT_FALSE(Shown());
  flash->Work({1, 1, 1, 1}, 1, 0.5f, 1);
  EXPECT_TRUE(Shown());
  EXPECT_LT(Alpha(), 0.05f);  // visible and transparent at once

  RunSeconds(0.5f);
  EXPECT_NEAR(Alpha(), 0.5f, 0.05f);
  RunSeconds(0.5f + kDt);
  EXPECT_FLOAT_EQ(Alpha(), 1);
  RunSeconds(0.45f);
  EXPECT_FLOAT_EQ(Alpha(), 1);  // held
  RunSeconds(0.6f);
  EXPECT_TRUE(Shown());
  EXPECT_LT(Alpha(), 1);
  RunSeconds(0.5f + 4 * kDt);  // a frame or two late at each step is fine
  EXPECT_FALSE(Shown());
  EXPECT_FLOAT_EQ(Alpha(), 0);
  EXPECT_EQ(sprite->color.r, 1);
}

TEST_F(FlashTest, NoHideTimeHidesAtOnceAtFullOpacity) {
  flash->Work({1, 0, 0, 1}, 0.2f, 0.3f, 0);
  RunSeconds(0.2f + 2 * kDt);
  EXPECT_TRUE(Shown());
  RunSeconds(0.3f + kDt);
  EXPECT_FALSE(Shown());
  // With no fade out the image is switched off as it stands, so its alpha keeps the held value.
  EXPECT_FLOAT_EQ(Alpha(), 1);
}

// A show time of zero skips the fade in without raising alpha: the image is active yet transparent
// during the hold.
TEST_F(FlashTest, NoShowTimeStaysClearThroughTheHold) {
  flash->Work({1, 1, 1, 1}, 0, 0.5f, 0.5f);
  RunSeconds(0.4f);
  EXPECT_TRUE(Shown());
  EXPECT_FLOAT_EQ(Alpha(), 0);
}

TEST_F(FlashTest, StandsStillWhilePaused) {
  flash->Work({1, 1, 1, 1}, 1, 0.5f, 1);
  RunSeconds(0.3f);
  const float alpha = Alpha();
  Time::SetScale(0);
  // Twice the effect's whole 2.5 s, so a fade that ignored the time scale would have ended by now.
  RunSeconds(5);
  EXPECT_FLOAT_EQ(Alpha(), alpha);
  EXPECT_TRUE(Shown());
}

}  // namespace
