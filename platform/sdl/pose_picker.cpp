/*
 * A sprite's pose is chosen from Animator flags, in the order dead, throwing, running, plain
 * picture. PosesOf looks up a picture's art variants once and keeps the answer, while the
 * per-player state carries the throw pose over from frame to frame. EndFrame must come after the
 * frame's picks, because it drops each player that Pick has not marked since the last call.
 */
#include "platform/sdl/pose_picker.h"

#include <cmath>

#include "engine/animator.h"
#include "engine/picture.h"
#include "game/player/player.h"
#include "platform/sdl/art_library.h"

// Keyed by the picture's address and not refreshed, so art that turns up later goes unnoticed.
PosePicker::Poses& PosePicker::PosesOf(const Picture& picture) {
  Poses& p = poses_[&picture];
  if (p.checked) return p;
  p.checked = true;
  const auto variant = [&](const char* suffix) {
    std::string name = picture.name + suffix;
    return art_.Has(name) ? name : std::string();
  };
  p.dead = variant("_dead");
  p.thrown = variant("_throw");
  p.run1 = variant("_run1");
  p.run2 = variant("_run2");
  return p;
}

const std::string& PosePicker::Pick(const Picture& picture, const Animator& anim,
                                    const Player* player, double realNow) {
  Poses& poses = PosesOf(picture);
  const bool dead = anim.GetBool(Player::IS_DEAD);
  bool throwing = anim.GetBool(Player::IS_THROWING);
  if (player) {
    Holder& h = holders_[player];
    h.seen = true;
    // Fires on the frame the item is let go: at realNow 10.0 the pose lasts until 10.3.
    if (h.wasHolding && !player->isHoldingItem && !dead) h.throwUntil = realNow + kThrowPoseSeconds;
    h.wasHolding = player->isHoldingItem;
    throwing = throwing || realNow < h.throwUntil;
  }
  if (dead && !poses.dead.empty()) return poses.dead;
  if (throwing && !poses.thrown.empty()) return poses.thrown;
  if (anim.GetBool(Player::IS_RUNNING) && !poses.run1.empty()) {
    const float clip = anim.ClipLength("run");
    const float half = clip > 0 ? clip * 0.5f : 0.25f;
    // With a 0.6 s clip, half is 0.3; at PlayTime 0.7 the step is 2, even, so run1 shows.
    const auto step = static_cast<int64_t>(std::floor(anim.PlayTime() / half));
    if (step % 2 != 0 && !poses.run2.empty()) return poses.run2;
    return poses.run1;
  }
  return picture.name;
}

void PosePicker::EndFrame() {
  for (auto it = holders_.begin(); it != holders_.end();) {
    if (!it->second.seen) {
      it = holders_.erase(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
}
