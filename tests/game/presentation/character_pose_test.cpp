#include "game/presentation/character_pose.h"

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/sprite_view.h"
#include "game/player/player.h"
#include "tests/support/engine_fixture.h"

namespace {

class CharacterPoseTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneObject& o = Make("Character");
    anim = o.AddComponent<Animator>();
    anim->AddClip("run", 0.5f);
    sprite = o.AddComponent<SpriteView>();
    sprite->picture = Pictures::Add({"char_rocky", {0.8f, 1}});
    player = o.AddComponent<Player>();
    auto* pose = o.AddComponent<CharacterPose>();
    pose->anim = anim;
    pose->sprite = sprite;
    pose->player = player;
    Frames(1);
  }

  Animator* anim = nullptr;
  SpriteView* sprite = nullptr;
  Player* player = nullptr;
};

TEST_F(CharacterPoseTest, ThePoseAndStreakFollowTheAnimator) {
  EXPECT_EQ(sprite->pose, "");  // standing: the picture
  anim->SetBool(Player::IS_RUNNING, true);
  anim->SetInt(Player::DIRECTION, -1);
  Frames(1);
  const std::string first = sprite->pose;
  EXPECT_TRUE(first == "char_rocky_run1" || first == "char_rocky_run2") << first;
  EXPECT_TRUE(sprite->flipX);
  EXPECT_EQ(sprite->streak, "");
  Frames(8, 1.0f / 32);  // a quarter second on: half a run clip, the other leg
  EXPECT_NE(sprite->pose, first);
  EXPECT_TRUE(sprite->pose == "char_rocky_run1" || sprite->pose == "char_rocky_run2");

  anim->speed = 1.5f;  // a speed boost
  Frames(1);
  EXPECT_EQ(sprite->streak, CharacterPose::kBoostStreak);
  EXPECT_EQ(sprite->streakDirection, -1);
  EXPECT_GT(sprite->streakAlpha, 0.5f);

  anim->SetBool(Player::IS_THROWING, true);
  Frames(1);
  EXPECT_EQ(sprite->pose, "char_rocky_throw");
  anim->SetBool(Player::IS_DEAD, true);
  Frames(1);
  EXPECT_EQ(sprite->pose, "char_rocky_dead");
  EXPECT_EQ(sprite->streak, "");  // the dead do not boost
  EXPECT_LT(sprite->color.r, 0.6f);
}

// The Player sets and clears "isThrowing" in one step; letting go of an item shows the throw
// for a moment of real time, also while a pause holds the game's clock, but not in death.
TEST_F(CharacterPoseTest, LettingGoShowsTheThrowForAMoment) {
  player->isHoldingItem = true;
  Frames(1);
  player->isHoldingItem = false;
  Time::SetScale(0);
  Frames(1);
  EXPECT_EQ(sprite->pose, "char_rocky_throw");
  Frames(8);  // well within the moment
  EXPECT_EQ(sprite->pose, "char_rocky_throw");
  Engine::RunFrames(1, CharacterPose::kThrowPoseSeconds);
  EXPECT_EQ(sprite->pose, "");
  Time::SetScale(1);

  anim->SetBool(Player::IS_DEAD, true);
  player->isHoldingItem = true;
  Frames(1);
  player->isHoldingItem = false;
  Frames(1);
  EXPECT_EQ(sprite->pose, "char_rocky_dead");
  anim->SetBool(Player::IS_DEAD, false);
  Frames(1);
  EXPECT_EQ(sprite->pose, "");
}

}  // namespace
