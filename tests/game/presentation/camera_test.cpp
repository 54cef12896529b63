/*
 * Runs CameraMain and CameraShake on one tagged camera object and checks the results frame by
 * frame. CameraMain's glide takes the view size and position to the play view and then disables
 * the component, while its game events go on resetting the rotation. CameraShake moves the same
 * object around its play position and puts it back at the end. The tests call the event methods
 * directly, advance frames, and read the shared object's transform and the components' fields.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include "game/presentation/camera_main.h"
#include "game/presentation/camera_shake.h"
#include "tests/support/engine_fixture.h"

namespace {

class CameraTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    camObj = &Make("Main Camera");
    camObj->tag = "MainCamera";
    // Differs from the play position {-0.35, 0, -10} in x and y, so a test can tell a return to
    // the play view from a return to the start.
    camObj->localPosition = {2, 1, -10};
    cam = camObj->AddComponent<Camera>();
    main = camObj->AddComponent<CameraMain>();
    shake = camObj->AddComponent<CameraShake>();
    Frames(1);
  }

  SceneObject* camObj = nullptr;
  Camera* cam = nullptr;
  CameraMain* main = nullptr;
  CameraShake* shake = nullptr;
};

TEST_F(CameraTest, GlidesFromTheMenuViewToThePlayViewInOneSecond) {
  EXPECT_FLOAT_EQ(cam->size, 1.43f);
  camObj->SetRotation(Quat::FromZ(10));

  main->IPlay();
  // Checked before a frame has run: IPlay levels the camera at once and does not glide the
  // rotation.
  EXPECT_EQ(camObj->Rotation(), Quat::Identity());
  RunSeconds(0.5f);
  EXPECT_GT(cam->size, 1.43f);
  EXPECT_LT(cam->size, 3.6f);
  // Two frames more than the full second leave room for rounding in the summed frame times.
  RunSeconds(0.5f + 2 * kDt);

  EXPECT_FLOAT_EQ(cam->size, 3.6f);
  EXPECT_FLOAT_EQ(camObj->Position().x, -0.35f);
  EXPECT_FLOAT_EQ(camObj->Position().y, 0);
  EXPECT_FLOAT_EQ(camObj->Position().z, -10);
  EXPECT_FALSE(main->IsEnabled());  // done, though it still hears the game's events

  camObj->SetRotation(Quat::FromZ(5));
  main->IGameOver();
  EXPECT_EQ(camObj->Rotation(), Quat::Identity());
  // Tilted again, or the next check would pass on the reset that IGameOver already made.
  camObj->SetRotation(Quat::FromZ(5));
  main->IOnRespawn();
  EXPECT_EQ(camObj->Rotation(), Quat::Identity());
}

TEST_F(CameraTest, GlideStandsStillWhilePaused) {
  main->IPlay();
  Frames(3);
  const float size = cam->size;
  Time::SetScale(0);
  RunSeconds(2);
  EXPECT_FLOAT_EQ(cam->size, size);
}

// Frames in which the target is away from the rest position, counted until it is put back.
int ShakenFrames(SceneObject& target, const Vec3& rest, CameraShake& shake) {
  int frames = 0;
  for (int i = 0; i < 100; ++i) {
    Engine::Frame(1.0f / 60);
    // The frame that ends the shake is not counted: a result of 16 means that 17 frames ran.
    if (!shake.Shaking) return frames;
    EXPECT_NE(target.Position(), rest) << "frame " << i;
    ++frames;
  }
  // Still shaking after 100 frames; -1 cannot be mistaken for a count.
  return -1;
}

TEST_F(CameraTest, AShakeLastsSixteenFramesAndPutsTheCameraBackInTheSeventeenth) {
  const Quat original = shake->OriginalRot;
  shake->DoShakeOneTime();
  EXPECT_TRUE(shake->Shaking);
  EXPECT_FLOAT_EQ(shake->ShakeIntensity, 0.3f);

  EXPECT_EQ(ShakenFrames(*camObj, shake->GamePlayOriginalPos, *shake), 16);
  // Back at the play position, not where the camera stood when the scene began.
  EXPECT_EQ(camObj->Position(), (Vec3{-0.35f, 0, -10}));
  EXPECT_EQ(camObj->Rotation(), original);
}

TEST_F(CameraTest, ASecondLandingRestartsTheShakeAtFullIntensity) {
  shake->DoShakeOneTime();
  Frames(2);
  EXPECT_LT(shake->ShakeIntensity, 0.3f);
  shake->DoShakeOneTime();
  EXPECT_FLOAT_EQ(shake->ShakeIntensity, 0.3f);  // restarted, not added up
  // A full 16 frames again; had the second call let the first shake run on, 14 would be left.
  EXPECT_EQ(ShakenFrames(*camObj, shake->GamePlayOriginalPos, *shake), 16);
}

TEST_F(CameraTest, TheJitterStaysWithinTheIntensity) {
  shake->DoShakeOneTime();
  for (int i = 0; i < 16; ++i) {
    // Read before the frame, because the shake lowers its intensity as it runs, and the bound is
    // the value the frame began with.
    const float intensity = shake->ShakeIntensity;
    Frames(1);
    const Vec3 away = camObj->Position() - shake->GamePlayOriginalPos;
    EXPECT_LE(away.Length(), intensity + 1e-5f);
    const Quat r = camObj->Rotation();
    EXPECT_LE(std::abs(r.w - 1), intensity * shake->wide + 1e-5f);
  }
}

TEST_F(CameraTest, ManualShakeRepeatsUntilStopped) {
  shake->timeShake = 0.5f;
  shake->timeRate = 1;
  shake->DoShakeManually();
  // A start shows as the intensity jumping back up.
  const auto startsDuring = [this](float seconds) {
    int starts = 0;
    float last = shake->ShakeIntensity;
    // The added half rounds to the nearest frame: 0.4 s gives 24 frames.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) {
      Frames(1);
      if (shake->ShakeIntensity > last) ++starts;
      last = shake->ShakeIntensity;
    }
    return starts;
  };
  EXPECT_EQ(startsDuring(0.4f), 0);
  // This window covers 0.4 s to 2.4 s after the call, so the next start, due at 2.5 s, falls
  // outside it.
  EXPECT_EQ(startsDuring(2.0f), 2);  // at 0.5 s and 1.5 s
  shake->StopShake();
  EXPECT_EQ(startsDuring(3.0f), 0);
  EXPECT_FALSE(shake->Shaking);
}

}  // namespace
