// The bot's decision to turn, on hand-made fields: the character's motion, its automatic turns
// and what falls or burns, in plain numbers.
#include "game/autoplay/dodge_planner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The character running right at full speed in the middle of the real field's layout.
FieldSnapshot Field(float x = 0, float vx = 7) {
  FieldSnapshot f;
  f.hasPlayer = f.playing = true;
  f.x = x;
  f.vx = vx;
  return f;
}

FieldRock Rock(float x, float y, float speed = 3, float radius = 0.25f) {
  FieldRock r;
  r.x = x;
  r.y = y;
  r.speed = speed;
  r.radius = radius;
  return r;
}

PlannerSettings Settings() {
  PlannerSettings s;
  s.firstTurn = 0.2f;
  s.margin = 0.1f;
  return s;
}

struct Case {
  const char* what;
  FieldSnapshot field;
  PlanGoal goal;
  bool turns;
};

FieldSnapshot With(FieldSnapshot f, FieldRock r) {
  f.rocks.push_back(r);
  return f;
}

PlanGoal Goal(PlanGoal::Kind kind, float x = 0) {
  PlanGoal g;
  g.kind = kind;
  g.x = x;
  g.picksUp = kind == PlanGoal::Kind::Reach;
  g.heavyAfter = 1.5f;
  return g;
}

TEST(DodgePlannerTest, TurnsOnlyWhenTurningIsBetter) {
  FieldSnapshot flame = Field();
  flame.flames.push_back({2.5f, 0.225f});
  FieldSnapshot blocked = With(Field(), Rock(3, -0.3f));
  blocked.rocks.back().endY = -1.1f;  // it ends on the rock block, above the character
  FieldSnapshot carrying = Field(1, 7);
  carrying.holding = true;
  carrying.itemHeavy = 1.5f;
  FieldSnapshot carryingLeft = carrying;
  carryingLeft.vx = -4.6f;
  FieldSnapshot boosted = Field(2, 14);
  boosted.runSpeed = 14;

  const Case cases[] = {
      {"a rock landing where it is running to", With(Field(), Rock(3, -0.3f)), {}, true},
      {"a rock landing behind it", With(Field(), Rock(-3, -0.3f)), {}, false},
      {"a rock that lands before it gets there", With(Field(), Rock(4, -2.0f)), {}, false},
      {"a rock far up in the sky", With(Field(), Rock(3, 4.5f, 2)), {}, false},
      {"a rock that ends on the rock block above it", blocked, {}, false},
      {"a flame ahead", flame, {}, true},
      {"a gem behind it", Field(), Goal(PlanGoal::Kind::Reach, -3), true},
      {"a gem ahead of it", Field(), Goal(PlanGoal::Kind::Reach, 3), false},
      {"carrying away from the throw zone", carrying, Goal(PlanGoal::Kind::Bank), true},
      {"carrying towards the throw zone", carryingLeft, Goal(PlanGoal::Kind::Bank), false},
      {"near the marker at running speed: the marker turns it", Field(4.5f, 7), {}, false},
      {"boosted towards a marker it would run through", boosted, {}, true},
  };
  DodgePlanner planner;
  for (const Case& c : cases) {
    const PlanDecision d = planner.Decide(c.field, c.goal, Settings());
    EXPECT_EQ(d.turnNow, c.turns) << c.what << " (cost " << d.cost << ")";
    // A flame keeps burning: the future may come back to it, but not soon.
    EXPECT_GT(d.hitTime, 1.5f) << c.what << ": the chosen future is hit at " << d.hitTime;
  }
}

TEST(DodgePlannerTest, ReportsAHitNoTurnCanAvoid) {
  // Rocks landing on both sides and right on top: every future is hit; the latest one is taken.
  FieldSnapshot f = Field(0, 7);
  for (float x : {-1.5f, 0.0f, 1.5f}) f.rocks.push_back(Rock(x, -1.4f, 4, 0.5f));
  DodgePlanner planner;
  const PlanDecision d = planner.Decide(f, {}, Settings());
  EXPECT_LT(d.hitTime, 0.5f);
  EXPECT_LT(d.keepHitTime, 0.5f);
  EXPECT_GE(d.threats, 3);
}

TEST(DodgePlannerTest, ACharacterStandingStillCannotBeTurned) {
  // Speed 0 faces left and a tap keeps it so: a tap that lands at once is no use.
  FieldSnapshot f = Field(0, 0);
  f.rocks.push_back(Rock(-1.2f, -0.8f, 3));
  PlannerSettings s = Settings();
  s.firstTurn = 0;
  DodgePlanner planner;
  const PlanDecision d = planner.Decide(f, {}, s);
  EXPECT_FALSE(std::isinf(d.keepHitTime));
  EXPECT_FALSE(d.turnNow);
}

}  // namespace
