/*
 * Moves the running character, turns it, lets it carry and bank gem items, and handles its death,
 * shield and boosts. The sign of velocity.x is the heading that movement, markers and throws all
 * read: Flip reverses it and OnPhysicsStep eases the speed towards that side and hands it to the
 * body. A contact with the throw zone banks the carried item through AnimThrow, which ends by
 * turning the character round. isPlaying gates movement, turning and dying, so StartPlaying has to
 * come first.
 */
#include "game/player/player.h"

#include <cmath>
#include <string>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/numbers.h"
#include "engine/physics.h"
#include "engine/sprite_view.h"
#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/collect_item.h"

namespace {

constexpr Vec3 kHoldRight{0.33f, 0, -1};
constexpr Vec3 kHoldLeft{-0.33f, 0, -1};

void ShowFloatingText(const std::string& text, Vec3 at) {
  Cues::ShowFloatingText->Raise(text, at.XY(), Color::White());
}

}  // namespace

// --- lifecycle

void Player::OnStart() {
  // OnDisable clears the flag along with the subscription, so there is one tap handler at a time;
  // two would flip twice and cancel out.
  if (!subscribed_) {
    Cues::Tap->Add(this, [this] { Flip(); });
    subscribed_ = true;
  }
  rig = GetComponent<Body>();
  anim = GetComponent<Animator>();
  if (skidFX) skidFX->SetActive(false);
  if (deadFX) deadFX->SetActive(false);
  // A character created during play without a broadcast (a pick in the roster) starts running.
  GameManager* gm = GameManager::Instance;
  if (!isPlaying && gm && gm->State == GameState::Playing && GlobalValue::isPlayed) StartPlaying();
}

void Player::OnDisable() {
  if (subscribed_) {
    Cues::Tap->RemoveAll(this);
    subscribed_ = false;
  }
}

void Player::OnFrame() {
  if (!isPlaying) return;
  if (anim) {
    anim->SetBool(IS_RUNNING, true);
    anim->SetInt(DIRECTION, velocity.x > 0 ? 1 : -1);
  }
  SetHoldSide(velocity.x > 0);
}

void Player::OnPhysicsStep() {
  if (!isPlaying) return;
  // Weight divides the speed: an itemHeavy of 1.5 leaves two thirds of it. It must therefore never
  // be 0.
  const float s = speed * 10 * multipleSpeed * (1 / itemHeavy) * Time::Delta();
  const float target = velocity.x > 0 ? s : -s;
  // The share of the gap closed per step. A smoothMove of 0 gives 1, an immediate change; 0.2
  // gives 1 / 5, so a speed of 2 with a target of 7 becomes 3.
  const float k = Clamp01(1 / (smoothMove * 20 + 1));
  velocity.x = velocity.x + (target - velocity.x) * k;
  if (rig) {
    // The vertical speed is taken from the body first, so that writing the velocity back does not
    // cancel a fall.
    velocity.y = rig->Velocity().y;
    rig->SetVelocity(velocity);
  }
  if (runSoundSFX)
    runSoundSFX->volume = GlobalValue::isSound && velocity.x != 0 ? runSoundVolume : 0;
}

// --- turning and banking

void Player::Flip() {
  if (!isPlaying || isThrowing) return;
  if (velocity.x > 0) {
    // Only the sign changes, so the character turns at full speed and the next physics step aims
    // at the new side.
    velocity.x = -std::abs(velocity.x);
    if (isHoldingItem) SetHoldSide(false);
  } else {
    velocity.x = std::abs(velocity.x);
    if (isHoldingItem) SetHoldSide(true);
  }
  if (skidFX && std::abs(velocity.x) > 3) {
    skidFX->SetRotation(Quat::FromY(velocity.x > 0 ? 0.0f : 180.0f));
    skidFX->SetActive(true);
  }
}

Player* Player::Touching(const Collider& other) {
  Player* p = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  if (!p) return nullptr;
  // A collider on a child object counts through its attached body, one without a body through its
  // own object.
  const SceneObject* o = other.AttachedBody() ? &other.AttachedBody()->Object() : &other.Object();
  return o == &p->Object() || &other.Object() == &p->Object() ? p : nullptr;
}

void Player::OnContactBegin(Collider& other) {
  // Banking needs the throw zone, a heading that is not to the right and a carried item. Any other
  // contact is tried as a turn marker, then handled like a lasting one.
  if (!other.Object().CompareTag("TriggerThrow") || velocity.x > 0 || !isHoldingItem ||
      !collectItem) {
    const SceneObject& o = other.Object();
    if (o.CompareTag("Turn")) {
      // Judged where the character stood before this step: a fast character (a boost, a quick
      // character) can pass a thin marker's centre within one step and would run off the field.
      const float before = Object().Position().x - velocity.x * Time::FixedStep();
      const bool right = velocity.x > 0;
      // At velocity 10 and a step of 0.02, a character now at 5.1 stood at 4.9, so a marker at 5.0
      // still counts as ahead and turns it.
      if ((right && o.Position().x > before) || (!right && o.Position().x < before))
        TurnAtMarker(o);
      return;
    }
    OnContactStay(other);
    return;
  }
  isThrowing = true;
  // Read now, because AnimThrow lets go of the item.
  const int32_t g = collectItem->gems;
  if (GameManager::Instance)
    GameManager::Instance->GemsCollect =
        Numbers::SaturatingAdd(GameManager::Instance->GemsCollect, g);
  GlobalValue::SetGemsAll(Numbers::SaturatingAdd(GlobalValue::GemsAll(), g));
  Cues::PlaySharedSound->Raise(SharedSound::CollectGems);
  ShowFloatingText("+" + std::to_string(g) + " GEMS", Object().Position());
  AnimThrow();
}

void Player::OnContactStay(Collider& other) {
  const SceneObject& o = other.Object();
  const bool right = velocity.x > 0;
  if (&o == turnedBy_) {
    // Walking out of the marker that turned it; a tap back towards the edge before it is out
    // would run it off the field, so the marker turns it again.
    if (right != turnedRight_) Flip();
    return;
  }
  // Empty-handed, the character has nothing to bank and is sent back to the right.
  if (!right && o.CompareTag("TriggerThrow") && !isHoldingItem) {
    Flip();
  } else if (right && o.CompareTag("Turn") && o.Position().x > Object().Position().x) {
    TurnAtMarker(o);
  } else if (!right && o.CompareTag("Turn") && o.Position().x < Object().Position().x) {
    TurnAtMarker(o);
  }
}

void Player::TurnAtMarker(const SceneObject& marker) {
  Flip();
  turnedBy_ = &marker;
  // Read after the flip, so it holds the heading that leads out of the marker; OnContactStay
  // compares against it.
  turnedRight_ = velocity.x > 0;
}

void Player::OnContactEnd(Collider& other) {
  // Leaving some other object must not forget the marker the character is still inside.
  if (&other.Object() == turnedBy_) turnedBy_ = nullptr;
}

// --- carrying

void Player::AddObject(CollectItem* item) {
  collectItem = item;
  if (holdObj && item) {
    holdObj->picture = item->objSprite;
    holdObj->Object().SetActive(true);
  }
  isHoldingItem = item != nullptr;
  itemHeavy = item ? item->heavy : 1;
}

void Player::AnimThrow() {
  if (!collectItem) return;  // both callers test for a carried item
  // The template comes from the carried item, so this has to precede ClearHoldingItem.
  SceneObject* copy = SpawnSystemHelper::GetNextObject(collectItem->collectObj, true);
  if (anim) anim->SetBool(IS_THROWING, true);
  if (copy) {
    copy->SetPosition(holdObj ? holdObj->Object().Position() : Object().Position());
    copy->layer = Layers::Index("IgnorePlayer");
    if (Body* body = copy->GetComponent<Body>()) {
      body->SetKinematic(false);
      // The throw follows the present heading, whatever the sign of forceThrowItem.x, and so must
      // come before the closing Flip.
      const float vx = velocity.x > 0 ? std::abs(forceThrowItem.x) : -std::abs(forceThrowItem.x);
      body->SetVelocity({vx, forceThrowItem.y});
      body->AddTorque(static_cast<float>(Random::Int(5, 10)));
    }
    if (Collider* collider = copy->GetComponent<Collider>()) collider->SetTrigger(false);
  }
  ClearHoldingItem();
  // Flip does nothing while this is set.
  isThrowing = false;
  if (anim) anim->SetBool(IS_THROWING, false);
  Flip();
}

// Empties the hand without banking; the level change uses it that way.
void Player::ClearHoldingItem() {
  collectItem = nullptr;
  if (holdObj) {
    holdObj->picture = nullptr;
    holdObj->Object().SetActive(false);
  }
  isHoldingItem = false;
  itemHeavy = 1;
}

// --- death

void Player::KillPlayer() {
  // Several hazards can touch in one step; the first death clears isPlaying and the rest end here.
  if (!isPlaying) return;
  GameManager* gm = GameManager::Instance;
  // Tested before the shield, so god mode does not use one up.
  if (gm && gm->godMode) {
    ShowFloatingText("I'M A GOD!!!", Object().Position());
    return;
  }
  if (usingShield) {
    RemoveShield();
    if (OnShieldTookHit->HasSubscribers()) OnShieldTookHit->Raise();
    return;
  }
  // Cleared before the throw below. An item thrown at death adds no gems, as banking is done in
  // OnContactBegin.
  isPlaying = false;
  Cues::PlayOneSoundOf->Raise(deadSound);
  if (isHoldingItem) AnimThrow();  // its closing Flip does nothing now
  if (anim) {
    anim->SetBool(IS_RUNNING, false);
    anim->SetBool(IS_DEAD, true);
  }
  if (gm) gm->GameOver();
  if (rig) rig->SetVelocity({0, 0});
  if (deadFX) deadFX->SetActive(true);
  SetEnabled(false);
}

// --- shield

void Player::ActiveShield(float delay) {
  // Ends the running shield's routine first; its old timer would otherwise switch the new shield
  // off early.
  RemoveShield();
  activeShieldCo = StartRoutine(ShieldCo(delay));
  Cues::PlaySharedSound->Raise(SharedSound::Shield);
}

Routine Player::ShieldCo(float delay) {
  usingShield = true;
  if (shieldObj) shieldObj->SetBool("using", true);
  // A delay of 5 shows the picture for 4 seconds and protects for one more.
  co_await Wait(delay - 1);
  if (shieldObj) shieldObj->SetBool("using", false);  // the picture goes; it still protects
  co_await Wait(1);
  usingShield = false;
}

void Player::RemoveShield() {
  if (!usingShield) return;
  StopShieldRoutine();
  if (shieldObj) shieldObj->SetBool("using", false);
  usingShield = false;
}

void Player::StopShieldRoutine() { StopRoutine(activeShieldCo); }

// --- speed boost

void Player::BoostSpeed(float mulSpeed, float time) {
  if (isBoostingSpeed) StopBoostSpeed();  // restores the old multiplier: boosts never multiply
  activeBoostSpeedCo = StartRoutine(BoostCo(mulSpeed, time));
}

Routine Player::BoostCo(float mulSpeed, float time) {
  isBoostingSpeed = true;
  // Saved before being overwritten, for StopBoostSpeed to restore. If a boost of 3 follows one of
  // 2, the stop brings back 1 first, so 1 is saved again and not 2.
  mulSpeedTemp = multipleSpeed;
  animSpeedTemp = anim ? anim->speed : 1;
  multipleSpeed = mulSpeed;
  if (anim) anim->speed = mulSpeed;
  if (runSoundSFX) runSoundSFX->pitch = 2;
  Cues::PlaySharedSound->Raise(SharedSound::Boost);
  co_await Wait(time);
  StopBoostSpeed();
}

void Player::StopBoostSpeed() {
  // Also stops the boost routine: a boost ended early (the level change) must not end a later
  // boost when its old timer runs out.
  StopRoutine(activeBoostSpeedCo);
  // Right only during a boost: at other times these hold what the last one saved. Callers outside
  // the routine test isBoostingSpeed first.
  multipleSpeed = mulSpeedTemp;
  if (anim) anim->speed = animSpeedTemp;
  if (runSoundSFX) runSoundSFX->pitch = 1.5f;
  isBoostingSpeed = false;
}

// --- listener

void Player::IPlay() { StartPlaying(); }
void Player::IOnRespawn() { StartPlaying(); }

void Player::IPause() {
  if (runSoundSFX) runSoundSFX->Pause();
}

void Player::IUnPause() {
  if (runSoundSFX) runSoundSFX->Resume();
}

void Player::IGameOver() {
  if (runSoundSFX) runSoundSFX->Stop();
}

// --- helpers

void Player::StartPlaying() {
  isPlaying = true;
  PlayRunSound();
}

void Player::PlayRunSound() {
  // The channel is made on the first start and reused on each respawn. Its pitch of 1.5 is the
  // value StopBoostSpeed returns to.
  if (!runSoundSFX) {
    runSoundSFX = Object().AddComponent<AudioChannel>();
    runSoundSFX->clip = runSound;
    runSoundSFX->loop = true;
    runSoundSFX->playOnEnable = true;
    runSoundSFX->pitch = 1.5f;
  }
  runSoundSFX->Play();
}

void Player::SetHoldSide(bool right) {
  if (holdObj) holdObj->Object().localPosition = right ? kHoldRight : kHoldLeft;
}
