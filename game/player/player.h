// Player: the character the player steers. Runs without stop along the ground; a tap turns it;
// it carries one item at a time, banks gems in the throw zone, takes shields and speed boosts,
// and dies to a hazard unless shielded. Each character template carries one, with its shop data.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/game_character.h"
#include "game/core/i_listener.h"

class Animator;
class AudioChannel;
class Body;
class CollectItem;
class SpriteView;
struct SoundClip;

class Player : public GameCharacter, public IListener {
 public:
  static constexpr const char* DIRECTION = "Direction";
  static constexpr const char* IS_THROWING = "isThrowing";
  static constexpr const char* IS_RUNNING = "isRunning";
  static constexpr const char* IS_DEAD = "isDead";

  // roster data
  bool unlockDefault = false;
  int32_t price = 10;
  bool shieldOnStart = false;

  float speed = 35;
  float multipleSpeed = 1;
  float itemHeavy = 1;
  float smoothMove = 1;
  Vec2 velocity;
  SceneObject* skidFX = nullptr;
  SceneObject* deadFX = nullptr;
  Animator* shieldObj = nullptr;
  std::vector<const SoundClip*> deadSound;
  const SoundClip* runSound = nullptr;
  float runSoundVolume = 0.5f;
  Body* rig = nullptr;
  Animator* anim = nullptr;
  SpriteView* holdObj = nullptr;
  Vec2 forceThrowItem{5, 2};
  CollectItem* collectItem = nullptr;
  bool isPlaying = false;
  bool isHoldingItem = false;
  bool usingShield = false;
  bool isThrowing = false;
  bool isBoostingSpeed = false;
  Routine activeShieldCo;
  Routine activeBoostSpeedCo;
  AudioChannel* runSoundSFX = nullptr;
  float mulSpeedTemp = 1;
  float animSpeedTemp = 1;

  // Raised when a shield takes a hit that would have killed the character.
  static inline PerWorld<Event<>> OnShieldTookHit;

  // The current character, if `other` is one of its colliders; else null.
  static Player* Touching(const Collider& other);

  bool isFacingRight() const { return velocity.x > 0; }
  void KillPlayer();
  void AddObject(CollectItem* item);
  void Flip();
  void AnimThrow();
  void ClearHoldingItem();
  void BoostSpeed(float mulSpeed, float time);
  void StopBoostSpeed();
  void ActiveShield(float delay);
  void RemoveShield();

  void IPlay() override;
  void IPause() override;
  void IUnPause() override;
  void IGameOver() override;
  void IOnRespawn() override;

  ::Player* AsPlayer() override { return this; }
  void OnStart() override;
  void OnFrame() override;
  void OnPhysicsStep() override;
  void OnContactBegin(Collider& other) override;
  void OnContactStay(Collider& other) override;
  void OnContactEnd(Collider& other) override;
  void OnDisable() override;

 private:
  Routine ShieldCo(float delay);
  Routine BoostCo(float mulSpeed, float time);
  void StartPlaying();
  void PlayRunSound();
  void StopShieldRoutine();
  void SetHoldSide(bool right);
  bool subscribed_ = false;
  // Turns the character at a marker and remembers it until the character leaves it.
  void TurnAtMarker(const SceneObject& marker);
  // The marker that last turned the character, and the way it sent it; until the character
  // leaves that marker it only turns it back that way.
  const SceneObject* turnedBy_ = nullptr;
  bool turnedRight_ = false;
};
