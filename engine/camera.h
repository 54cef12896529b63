// Camera: an orthographic view of the world. Screen space is the UI's reference resolution,
// 1920 x 1080 with the origin at the bottom left and y up; the camera's view fills it.
// The platform's renderer draws the main camera's view through the same mapping: the camera
// object's position, its turn about z, `size` and `aspect`.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/sprite_view.h"

class Camera : public Component {
 public:
  ~Camera() override;

  float size = 3.6f;  // half the visible height in world units
  float aspect = 16.0f / 9.0f;
  Color background{0.1f, 0.1f, 0.15f, 1};

  // The first active camera on an object tagged "MainCamera", else the first active camera,
  // else null. "First" is in the order the cameras were switched on.
  static Camera* Main();
  // Every enabled camera on an active object, in the order they were switched on.
  static const std::vector<Camera*>& AllActive();

  static constexpr float kScreenWidth = 1920, kScreenHeight = 1080;

  // World point to screen point (the world's z is ignored).
  Vec2 WorldToScreen(Vec3 world) const;
  // Screen point to the world point on the plane z = 0.
  Vec3 ScreenToWorld(Vec2 screen) const;
  // The world rect it sees around the camera object's position, ignoring its rotation.
  SpriteView::Rect ViewRect() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  Vec2 HalfExtents() const;
  // The turn back of the last turned rotation mapped (the identity never comes here): every
  // label of a frame maps through the same shaken camera.
  mutable Quat turnedBy_{};
  mutable Quat turnBack_{};
};
