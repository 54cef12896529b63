// ControllerUI: the tap area over the play field. A tap raises onClick (core's tap cue, which
// the current character turns on); the tap hint shows at the start of a run until the first tap.
#pragma once

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/cues.h"
#include "game/core/i_listener.h"

class ControllerUI : public Component, public IListener {
 public:
  // ControllerUI.Click: no arguments, no result.
  static inline const PerWorld<Event<>>& onClick = Cues::Tap;

  SceneObject* txt = nullptr;

  void Turn();

  void IPlay() override;
  void IGameOver() override;

  void OnCreate() override;
};
