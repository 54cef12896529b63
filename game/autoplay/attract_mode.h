// AttractMode: after a while on the start menu without input, the game plays itself as a demo;
// any input of the player ends the demo and brings the start menu back. The demo is played by
// the AutoPlayer on the same object. It never starts while anything waits for the player (the
// consent step, a dialog or popup over the menu), and a consent form that comes up ends it: the
// bot answers none. It leaves the player's progress as it found it: it buys nothing, takes no
// continue, records no best time, and everything else it changes (banked gems, counts, the
// game service's records) is thrown away with its ThrowawaySession, also when the program
// ends during the demo.
#pragma once

#include <cstdint>

#include "engine/core.h"

class AutoPlayer;
class Button;
class Label;

class AttractMode : public Component {
 public:
  // Real seconds on the start menu without input before the demo starts; 0 never starts one.
  float idleSeconds = 30;
  // Real seconds a demo lasts at most.
  float demoSeconds = 90;
  // Real seconds the demo's end is shown after its character is hit.
  float afterDeathSeconds = 1.6f;

  bool DemoRunning() const { return demo_; }
  int DemosPlayed() const { return demos_; }

  void OnCreate() override;
  void OnFrame() override;

 private:
  void StartDemo();
  void StopDemo();
  AutoPlayer* Bot();
  // On the start menu, with nothing waiting for the player.
  bool MenuIdle();

  AutoPlayer* bot_ = nullptr;
  Label* caption_ = nullptr;
  SceneObject* captionRoot_ = nullptr;
  bool demo_ = false;
  int demos_ = 0;
  uint64_t othersSeen_ = 0;  // input events of anyone but the bot, at the last look
  double lastInput_ = 0;     // real time of the last input that was not the bot's
  double menuSince_ = -1;    // real time the start menu came up, -1 while it is not up
  double demoStarted_ = 0;
  double deathAt_ = -1;
  uint32_t demoScene_ = 0;
  Ref<Button> play_;
};
