#include "engine/camera.h"

#include <algorithm>
#include <cstring>

#include "engine/scene_object.h"
#include "engine/world.h"

namespace {

struct ActiveList {
  std::vector<Camera*> cameras;
};
std::vector<Camera*>& ActiveCameras() { return World::Current().Get<ActiveList>().cameras; }

}  // namespace

Camera::~Camera() { std::erase(ActiveCameras(), this); }

void Camera::OnEnable() {
  auto& cameras = ActiveCameras();
  if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnDisable() { std::erase(ActiveCameras(), this); }

Camera* Camera::Main() {
  const auto& cameras = ActiveCameras();
  for (Camera* c : cameras)
    if (c->Object().CompareTag("MainCamera")) return c;
  return cameras.empty() ? nullptr : cameras.front();
}

const std::vector<Camera*>& Camera::AllActive() { return ActiveCameras(); }

Vec2 Camera::HalfExtents() const {
  // A degenerate size or aspect would divide by zero; keep the mapping finite.
  const float h = std::max(size, 1e-6f);
  return {h * std::max(aspect, 1e-6f), h};
}

Vec2 Camera::WorldToScreen(Vec3 world) const {
  const Vec3 centre = Object().Position();
  const Quat turn = Object().Rotation();
  // Undo the camera's turn about z: the world turns the other way on screen. An unturned
  // camera (nearly every frame) needs no trigonometry: the turn back by zero degrees changes
  // no coordinate but the sign of a zero, which the sums below drop.
  Vec3 d = world - centre;
  if (!(turn.x == 0 && turn.y == 0 && turn.z == 0 && turn.w == 1)) {
    // The same turn as the last one, bit for bit, has the same turn back.
    if (std::memcmp(&turn, &turnedBy_, sizeof turn) != 0) {
      turnBack_ = Quat::FromZ(-turn.ZDegrees());
      turnedBy_ = turn;
    }
    d = turnBack_.Rotate(d);
  }
  const Vec2 half = HalfExtents();
  return {kScreenWidth * 0.5f + d.x / half.x * (kScreenWidth * 0.5f),
          kScreenHeight * 0.5f + d.y / half.y * (kScreenHeight * 0.5f)};
}

Vec3 Camera::ScreenToWorld(Vec2 screen) const {
  const Vec2 half = HalfExtents();
  const Vec3 d{(screen.x - kScreenWidth * 0.5f) / (kScreenWidth * 0.5f) * half.x,
               (screen.y - kScreenHeight * 0.5f) / (kScreenHeight * 0.5f) * half.y, 0};
  const Vec3 centre = Object().Position();
  const Vec3 w = Quat::FromZ(Object().Rotation().ZDegrees()).Rotate(d);
  return {centre.x + w.x, centre.y + w.y, 0};
}

SpriteView::Rect Camera::ViewRect() const {
  const Vec2 c = Object().Position().XY();
  const Vec2 half = HalfExtents();
  return {c - half, c + half};
}
