#include "game/autoplay/dodge_planner.h"

#include <algorithm>
#include <cmath>

namespace {

// The character's own turn: the sign of its speed flips, the size stays (0 stays 0: a
// character standing still faces left and keeps doing so).
float Turned(float v) { return v > 0 ? -std::abs(v) : std::abs(v); }

struct Plan {
  float turn1, turn2;  // seconds after now, < 0 for none
};

}  // namespace

DodgePlanner::DodgePlanner() { threats_.reserve(512); }

void DodgePlanner::BuildThreats(const FieldSnapshot& f, const PlannerSettings& s, int steps,
                                PlanDecision& d) {
  threats_.clear();
  const auto window = [&](float t0, float t1, float x, float halfWidth) {
    if (t1 < 0 || t0 > s.horizon) return;
    Threat th;
    th.x = x;
    th.halfWidth = halfWidth;
    th.first = std::max(0, static_cast<int>(std::floor(std::max(0.0f, t0) / s.step)));
    th.last = std::min(steps - 1, static_cast<int>(std::ceil(t1 / s.step)));
    if (th.first <= th.last) threats_.push_back(th);
  };

  for (size_t i = 0; i < f.rocks.size(); ++i) {
    if (static_cast<int>(i) == s.ignoreRock) continue;
    const FieldRock& r = f.rocks[i];
    if (r.speed <= 0) continue;
    const float bottom = r.y - r.radius;
    if (r.endY >= f.top) continue;  // it ends above the character's head (a rock block)
    // From its bottom passing the character's top to its end at the ground.
    const float t0 = (bottom - f.top) / r.speed;
    const float t1 = (bottom - r.endY) / r.speed;
    if (t1 < 0 || t0 > s.horizon) continue;
    window(t0, t1, r.x, f.halfWidth + r.radius + s.margin);
    ++d.threats;
    if (t1 < 1.5f && std::abs(r.x - f.x) < 2.5f) ++d.nearThreats;
    if (r.leavesFlame)
      window(t1, t1 + f.flameSeconds, r.x, f.halfWidth + f.flameHalfWidth + s.margin);
  }
  for (const FieldFlame& fl : f.flames) {
    window(0, s.horizon, fl.x, f.halfWidth + fl.halfWidth + s.margin);
    ++d.threats;
  }
}

void DodgePlanner::Simulate(const FieldSnapshot& f, const PlanGoal& goal, const PlannerSettings& s,
                            float turn1, float turn2, Future& out) const {
  const float dt = f.physicsStep > 0 ? f.physicsStep : 0.02f;
  const int sub = std::max(1, static_cast<int>(std::lround(s.step / dt)));
  float x = f.x, v = f.vx;
  bool holding = f.holding;
  // The running speed is runSpeed / heavy * boost; a speed item run over boosts it for a while
  // (one that is running is assumed to last).
  float heavy = holding ? f.itemHeavy : 1.0f, boost = 1, boostUntil = -1;
  float speed = f.runSpeed / heavy;
  uint32_t taken = 0;  // speed items already run over, by index (up to 32)
  // Physics steps each trigger has been touched for (0: not touching).
  const auto touchingRight = [&f](float at) {
    return at >= f.rightTurnX && at < 2 * f.rightMarkerX - f.rightTurnX;
  };
  const auto touchingLeft = [&f](float at) {
    return at <= f.leftTurnX && at > 2 * f.leftMarkerX - f.leftTurnX;
  };
  const auto touchingZone = [&f](float at) { return f.zoneActive && at <= f.zoneX; };
  // A contact that is on already counts as an old one.
  int leftAge = touchingLeft(x) ? 3 : 0, rightAge = touchingRight(x) ? 3 : 0,
      zoneAge = touchingZone(x) ? 3 : 0;
  const auto touch = [](bool touching, int& age) { age = touching ? age + 1 : 0; };
  out.reachTime = -1;
  out.overranAt = -1;
  for (int i = 0; i < out.steps; ++i) {
    const float t = static_cast<float>(i) * s.step;
    if (turn1 >= 0 && turn1 >= t && turn1 < t + s.step) v = Turned(v);
    if (turn2 >= 0 && turn2 >= t && turn2 < t + s.step) v = Turned(v);
    for (int j = 0; j < sub; ++j) {
      const float target = v > 0 ? speed : -speed;
      v += (target - v) * f.smoothK;
      x += v * dt;
      // The turns the field makes by itself, with the triggers' one-step lag: contact begin a
      // step after touching, contact stay from the step after that.
      touch(touchingRight(x), rightAge);
      touch(touchingLeft(x), leftAge);
      touch(touchingZone(x), zoneAge);
      if (boostUntil >= 0 && t >= boostUntil) {
        boost = 1;
        boostUntil = -1;
        speed = f.runSpeed / heavy;
      }
      if (!f.boosting && boostUntil < 0)
        for (size_t k = 0; k < f.pickups.size() && k < 32; ++k) {
          const FieldPickup& pk = f.pickups[k];
          if (pk.kind != PickupKind::Speed || (taken >> k & 1u) ||
              std::abs(x - pk.x) > f.halfWidth + pk.radius)
            continue;
          taken |= 1u << k;
          boost = pk.boost;
          boostUntil = t + pk.boostSeconds;
          speed = f.runSpeed * boost / heavy;
        }
      if (zoneAge == 2 && v <= 0 && holding) {  // banked on contact begin
        holding = false;
        heavy = 1;
        speed = f.runSpeed * boost;
        if (goal.kind == PlanGoal::Kind::Bank && out.reachTime < 0) out.reachTime = t;
        v = Turned(v);
      } else if (zoneAge >= 3 && v <= 0 && !holding) {
        v = Turned(v);  // an empty-handed character does not walk into the zone
      } else if (rightAge >= 3 && v > 0) {
        if (x < f.rightMarkerX)
          v = Turned(v);
        else
          out.overranAt = out.overranAt < 0 ? t : out.overranAt;  // nothing turns it now
      } else if (leftAge >= 3 && v <= 0) {
        if (x > f.leftMarkerX)
          v = Turned(v);
        else
          out.overranAt = out.overranAt < 0 ? t : out.overranAt;
      }
    }
    if (goal.kind == PlanGoal::Kind::Reach && out.reachTime < 0 &&
        std::abs(x - goal.x) <= goal.reach) {
      out.reachTime = t;
      if (goal.picksUp && !holding) {
        holding = true;
        heavy = goal.heavyAfter > 0 ? goal.heavyAfter : 1.0f;
        speed = f.runSpeed * boost / heavy;
      }
    }
    out.xs[static_cast<size_t>(i)] = x;
  }
  out.endX = x;
  out.endVx = v;
}

float DodgePlanner::Score(const FieldSnapshot& f, const PlanGoal& goal, const PlannerSettings& s,
                          const Future& fu, int taps, float& hitTime) const {
  int hitStep = fu.steps;
  float nearCost = 0;
  for (const Threat& th : threats_) {
    float minGap = std::numeric_limits<float>::infinity();
    for (int i = th.first; i <= th.last; ++i) {
      const float gap = std::abs(fu.xs[static_cast<size_t>(i)] - th.x) - th.halfWidth;
      if (gap < 0) {
        hitStep = std::min(hitStep, i);
        break;
      }
      minGap = std::min(minGap, gap);
    }
    if (minGap < s.nearMiss) nearCost += s.nearMiss - minGap;
  }
  float cost = nearCost * 2;
  // Off the field the run can never end: worse than a hit. Later is better, as for a hit.
  if (fu.overranAt >= 0) cost += 2000 + 100 * (s.horizon - fu.overranAt);
  hitTime = std::numeric_limits<float>::infinity();
  if (hitStep < fu.steps) {
    hitTime = static_cast<float>(hitStep) * s.step;
    cost += 1000 + 100 * (s.horizon - hitTime);
  }

  const float speed = std::max(0.5f, f.runSpeed);
  switch (goal.kind) {
    case PlanGoal::Kind::Reach:
      cost += fu.reachTime >= 0 ? fu.reachTime
                                : s.horizon + std::abs(fu.endX - goal.x) / speed +
                                      ((goal.x - fu.endX) * fu.endVx < 0 ? 0.3f : 0.0f);
      break;
    case PlanGoal::Kind::Bank:
      cost += fu.reachTime >= 0 ? fu.reachTime
                                : s.horizon + std::max(0.0f, fu.endX - f.zoneX) / speed +
                                      (fu.endVx > 0 ? 0.3f : 0.0f);
      break;
    case PlanGoal::Kind::Wait:
      cost += 0.5f * std::abs(fu.endX - goal.x) / speed;
      break;
    case PlanGoal::Kind::None:
      // A little room on both sides is worth keeping.
      cost += 0.1f * std::abs(fu.endX) / speed;
      break;
  }
  return cost + 0.05f * static_cast<float>(taps);
}

PlanDecision DodgePlanner::Decide(const FieldSnapshot& f, const PlanGoal& goal,
                                  const PlannerSettings& s) {
  PlanDecision d;
  const int steps = std::clamp(static_cast<int>(std::ceil(s.horizon / s.step)), 1, kMaxSteps);
  future_.steps = steps;
  BuildThreats(f, s, steps, d);

  // Run on; turn once, now or a little later; or turn and turn back.
  const float r = s.firstTurn;
  static constexpr float kFirst[] = {0, 0.25f, 0.5f, 0.8f, 1.2f, 1.7f};
  static constexpr float kBack[] = {0.3f, 0.6f, 1.0f};
  Plan plans[1 + std::size(kFirst) * (1 + std::size(kBack))];
  size_t count = 0;
  plans[count++] = {-1, -1};
  for (float a : kFirst) plans[count++] = {r + a, -1};
  for (float a : kFirst)
    for (float b : kBack)
      if (r + a + b < s.horizon) plans[count++] = {r + a, r + a + b};
  // With nothing to dodge only the direction matters: keep going, or turn now. Too fast for
  // the turn markers, the character needs turns planned ahead even on an empty field.
  if (threats_.empty() && std::abs(f.vx) < f.markerMissSpeed) count = 2;
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < count; ++i) {
    const Plan& p = plans[i];
    Simulate(f, goal, s, p.turn1, p.turn2, future_);
    const int taps = (p.turn1 >= 0 ? 1 : 0) + (p.turn2 >= 0 ? 1 : 0);
    float hit = 0;
    const float cost = Score(f, goal, s, future_, taps, hit);
    if (p.turn1 < 0) d.keepHitTime = hit;
    if (cost < best) {
      best = cost;
      d.cost = cost;
      d.hitTime = hit;
      d.turnNow = p.turn1 == r;
    }
  }
  return d;
}
