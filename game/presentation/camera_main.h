// CameraMain: holds the close menu view and glides out to the play view when a run starts.
#pragma once

#include "engine/core.h"
#include "game/core/i_listener.h"

class Camera;

class CameraMain : public Component, public IListener {
 public:
  float zoomIn = 1.43f;
  float zoomOut = 3.6f;
  float speed = 1;
  Camera* cam = nullptr;

  void IPlay() override;
  void IGameOver() override;
  void IOnRespawn() override;

  void OnCreate() override;

 private:
  Routine GlideCo();
};
