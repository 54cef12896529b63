#include "game/presentation/character_pose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/animator.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "game/player/player.h"

namespace {
const std::string kNoPose;
}  // namespace

void CharacterPose::NamePoses(const Picture& picture) {
  named_ = &picture;
  dead_ = picture.name + "_dead";
  thrown_ = picture.name + "_throw";
  run1_ = picture.name + "_run1";
  run2_ = picture.name + "_run2";
  // Room for the longest pose now, so no pose shown later in a run grows the string.
  if (sprite)
    sprite->pose.reserve(std::max({dead_.size(), thrown_.size(), run1_.size(), run2_.size()}));
}

void CharacterPose::Show(const std::string& pose) {
  // Equal names keep the string's buffer: no allocation once a run is under way.
  if (sprite->pose != pose) sprite->pose = pose;
}

void CharacterPose::OnFrame() {
  if (!anim || !sprite) return;
  const bool dead = anim->GetBool(Player::IS_DEAD);
  const int direction = anim->GetInt(Player::DIRECTION);
  sprite->flipX = direction < 0;
  sprite->color = dead ? Color(0.55f, 0.55f, 0.6f, 1) : Color::White();

  // Real time: the throw pose and the pulse go on while a pause holds the game's clock.
  const double now = Time::UnscaledNow();
  bool throwing = anim->GetBool(Player::IS_THROWING);
  if (player) {
    if (wasHolding_ && !player->isHoldingItem && !dead) throwUntil_ = now + kThrowPoseSeconds;
    wasHolding_ = player->isHoldingItem;
    throwing = throwing || now < throwUntil_;
  }
  const bool running = anim->GetBool(Player::IS_RUNNING);

  if (!sprite->picture) {
    Show(kNoPose);
  } else {
    if (named_ != sprite->picture) NamePoses(*sprite->picture);
    if (dead) {
      Show(dead_);
    } else if (throwing) {
      Show(thrown_);
    } else if (running) {
      const float clip = anim->ClipLength("run");
      const float half = clip > 0 ? clip * 0.5f : 0.25f;
      const auto step = static_cast<int64_t>(std::floor(anim->PlayTime() / half));
      Show(step % 2 != 0 ? run2_ : run1_);
    } else {
      Show(kNoPose);
    }
  }

  if (running && !dead && anim->speed > 1.05f) {
    if (sprite->streak != kBoostStreak) sprite->streak = kBoostStreak;
    sprite->streakDirection = direction < 0 ? -1 : 1;
    sprite->streakAlpha = 0.75f + 0.2f * std::sin(static_cast<float>(now) * 18.0f);
  } else if (!sprite->streak.empty()) {
    sprite->streak.clear();
  }
}
