#include "game/presentation/camera_main.h"

#include "engine/camera.h"

void CameraMain::OnCreate() {
  cam = GetComponent<Camera>();
  if (cam) cam->size = zoomIn;
}

void CameraMain::IPlay() {
  Object().SetRotation(Quat::Identity());
  StartRoutine(GlideCo());
}

void CameraMain::IGameOver() { Object().SetRotation(Quat::Identity()); }

void CameraMain::IOnRespawn() { Object().SetRotation(Quat::Identity()); }

Routine CameraMain::GlideCo() {
  float timer = 0;
  const Vec3 from = Object().Position();
  const Vec3 to{-0.35f, 0, from.z};
  while (timer < speed) {
    timer += Time::Delta();
    const float t = speed > 0 ? Clamp01(timer / speed) : 1.0f;
    if (cam) cam->size = zoomIn + (zoomOut - zoomIn) * t;
    Object().SetPosition(Lerp(from, to, t));
    co_await NextFrame();
  }
  // A glide of no length still lands on the play view.
  if (speed <= 0) {
    if (cam) cam->size = zoomOut;
    Object().SetPosition(to);
  }
  SetEnabled(false);  // done; it still hears the game's events
}
