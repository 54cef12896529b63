/*
 * Shakes the target by adding random offsets to a fixed play position and a saved rotation, with a
 * strength that falls each frame. The ShakeCamera cue and the repeating routine both call
 * DoShakeOneTime, which plays the sound and loads the strength and decay. OnFrame does the moving
 * and, once the strength is used up, puts the target back.
 */
#include "game/presentation/camera_shake.h"

#include "game/core/cues.h"
#include "game/presentation/sound_manager.h"

void CameraShake::OnCreate() {
  Instance = this;
  Cues::Answer(Cues::ShakeCamera, [] {
    if (Instance) Instance->DoShakeOneTime();
  });
  if (!Target) Target = &Object();
  Shaking = false;
}

void CameraShake::OnDestroy() {
  if (Instance != this) return;
  Instance = nullptr;
  Cues::Withdraw(Cues::ShakeCamera);
}

void CameraShake::OnStart() {
  OriginalRot = Target->Rotation();
  if (autoShake) DoShakeManually();
}

void CameraShake::OnDisable() { StopShake(); }

void CameraShake::DoShakeOneTime() {
  SoundManager::PlaySfx(sound);
  Shaking = true;
  ShakeDecay = shakeDecay;
  ShakeIntensity = shakeIntensity;
}

void CameraShake::DoShakeManually() {
  StopShake();
  repeat_ = StartRoutine(RepeatCo());
}

void CameraShake::StopShake() {
  if (repeat_.IsValid()) StopRoutine(repeat_);
  repeat_ = Routine();
}

Routine CameraShake::RepeatCo() {
  co_await Wait(timeShake);
  for (;;) {
    DoShakeOneTime();
    co_await Wait(timeRate);
  }
}

void CameraShake::OnFrame() {
  if (ShakeIntensity > 0) {
    Target->SetPosition(GamePlayOriginalPos + Random::InUnitSphere() * ShakeIntensity);
    const auto jitter = [this] { return Random::Float(-ShakeIntensity, ShakeIntensity) * wide; };
    // Each part of the quaternion gets its own jitter, as the shake has always looked.
    Quat r = OriginalRot;
    r.x += jitter();
    r.y += jitter();
    r.z += jitter();
    r.w += jitter();
    Target->SetRotation(r);
    // The decay is per frame, not per second: 0.3 falling by 0.02 gives about 15 shaken frames.
    ShakeIntensity -= ShakeDecay;
  } else if (Shaking) {
    // Runs once per shake, since Shaking then goes false.
    Target->SetPosition(GamePlayOriginalPos);
    Target->SetRotation(OriginalRot);
    Shaking = false;
  }
}
