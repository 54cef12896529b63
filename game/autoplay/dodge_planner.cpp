#include "game/autoplay/dodge_planner.h"

#include <algorithm>
#include <cmath>

namespace {

// The character's own turn: the sign of its speed flips, the size stays (0 stays 0: a
// character standing still faces left and keeps doing so).
float Turned(float v) { return v > 0 ? -std::abs(v) : std::abs(v); }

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

DodgePlanner::SimState DodgePlanner::Start(const FieldSnapshot& f) {
  SimState st;
  st.x = f.x;
  st.v = f.vx;
  st.holding = f.holding;
  // The running speed is runSpeed / heavy * boost; a speed item run over boosts it for a while
  // (one that is running is assumed to last).
  st.heavy = f.holding ? f.itemHeavy : 1.0f;
  st.speed = f.runSpeed / st.heavy;
  // A contact that is on already counts as an old one.
  st.rightAge = st.x >= f.rightTurnX && st.x < 2 * f.rightMarkerX - f.rightTurnX ? 3 : 0;
  st.leftAge = st.x <= f.leftTurnX && st.x > 2 * f.leftMarkerX - f.leftTurnX ? 3 : 0;
  st.zoneAge = f.zoneActive && st.x <= f.zoneX ? 3 : 0;
  return st;
}

void DodgePlanner::Run(const FieldSnapshot& f, const PlanGoal& goal, const PlannerSettings& s,
                       SimState st, int from, int turnAt, bool keepStates, Future& out) const {
  const float dt = f.physicsStep > 0 ? f.physicsStep : 0.02f;
  const int sub = std::max(1, static_cast<int>(std::lround(s.step / dt)));
  const auto touch = [](bool touching, int& age) { age = touching ? age + 1 : 0; };
  bool speedItems = false;
  if (!f.boosting)
    for (const FieldPickup& pk : f.pickups) speedItems = speedItems || pk.kind == PickupKind::Speed;
  for (int i = from; i < out.steps; ++i) {
    if (keepStates) out.states[static_cast<size_t>(i)] = st;
    const float t = static_cast<float>(i) * s.step;
    if (i == turnAt) st.v = Turned(st.v);
    for (int j = 0; j < sub; ++j) {
      const float target = st.v > 0 ? st.speed : -st.speed;
      st.v += (target - st.v) * f.smoothK;
      st.x += st.v * dt;
      const float x = st.x;
      // The turns the field makes by itself, with the triggers' one-step lag: contact begin a
      // step after touching, contact stay from the step after that.
      touch(x >= f.rightTurnX && x < 2 * f.rightMarkerX - f.rightTurnX, st.rightAge);
      touch(x <= f.leftTurnX && x > 2 * f.leftMarkerX - f.leftTurnX, st.leftAge);
      touch(f.zoneActive && x <= f.zoneX, st.zoneAge);
      if (st.boostUntil >= 0 && t >= st.boostUntil) {
        st.boost = 1;
        st.boostUntil = -1;
        st.speed = f.runSpeed / st.heavy;
      }
      if (speedItems && st.boostUntil < 0)
        for (size_t k = 0; k < f.pickups.size() && k < 32; ++k) {
          const FieldPickup& pk = f.pickups[k];
          if (pk.kind != PickupKind::Speed || (st.taken >> k & 1u) ||
              std::abs(x - pk.x) > f.halfWidth + pk.radius)
            continue;
          st.taken |= 1u << k;
          st.boost = pk.boost;
          st.boostUntil = t + pk.boostSeconds;
          st.speed = f.runSpeed * st.boost / st.heavy;
        }
      if (st.zoneAge == 2 && st.v <= 0 && st.holding) {  // banked on contact begin
        st.holding = false;
        st.heavy = 1;
        st.speed = f.runSpeed * st.boost;
        if (goal.kind == PlanGoal::Kind::Bank && st.reachTime < 0) st.reachTime = t;
        st.v = Turned(st.v);
      } else if (st.zoneAge >= 3 && st.v <= 0 && !st.holding) {
        st.v = Turned(st.v);  // an empty-handed character does not walk into the zone
      } else if (st.rightAge >= 3 && st.v > 0) {
        if (x < f.rightMarkerX)
          st.v = Turned(st.v);
        else if (st.overranAt < 0)
          st.overranAt = t;  // past the marker: nothing turns it any more
      } else if (st.leftAge >= 3 && st.v <= 0) {
        if (x > f.leftMarkerX)
          st.v = Turned(st.v);
        else if (st.overranAt < 0)
          st.overranAt = t;
      }
    }
    if (goal.kind == PlanGoal::Kind::Reach && st.reachTime < 0 &&
        std::abs(st.x - goal.x) <= goal.reach) {
      st.reachTime = t;
      if (goal.picksUp && !st.holding) {
        st.holding = true;
        st.heavy = goal.heavyAfter > 0 ? goal.heavyAfter : 1.0f;
        st.speed = f.runSpeed * st.boost / st.heavy;
      }
    }
    out.xs[static_cast<size_t>(i)] = st.x;
  }
  out.end = st;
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
  if (fu.end.overranAt >= 0) cost += 2000 + 100 * (s.horizon - fu.end.overranAt);
  hitTime = std::numeric_limits<float>::infinity();
  if (hitStep < fu.steps) {
    hitTime = static_cast<float>(hitStep) * s.step;
    cost += 1000 + 100 * (s.horizon - hitTime);
  }

  const float speed = std::max(0.5f, f.runSpeed);
  switch (goal.kind) {
    case PlanGoal::Kind::Reach:
      cost += fu.end.reachTime >= 0 ? fu.end.reachTime
                                    : s.horizon + std::abs(fu.end.x - goal.x) / speed +
                                          ((goal.x - fu.end.x) * fu.end.v < 0 ? 0.3f : 0.0f);
      break;
    case PlanGoal::Kind::Bank:
      cost += fu.end.reachTime >= 0 ? fu.end.reachTime
                                    : s.horizon + std::max(0.0f, fu.end.x - f.zoneX) / speed +
                                          (fu.end.v > 0 ? 0.3f : 0.0f);
      break;
    case PlanGoal::Kind::Wait:
      cost += 0.5f * std::abs(fu.end.x - goal.x) / speed;
      break;
    case PlanGoal::Kind::None:
      // A little room on both sides is worth keeping.
      cost += 0.1f * std::abs(fu.end.x) / speed;
      break;
  }
  return cost + 0.05f * static_cast<float>(taps);
}

PlanDecision DodgePlanner::Decide(const FieldSnapshot& f, const PlanGoal& goal,
                                  const PlannerSettings& s) {
  PlanDecision d;
  const int steps = std::clamp(static_cast<int>(std::ceil(s.horizon / s.step)), 1, kMaxSteps);
  BuildThreats(f, s, steps, d);

  // Run on; turn once, now or a little later; or turn and turn back. Each plan takes over the
  // steps before its turn from the plan it branches from.
  const float r = s.firstTurn;
  static constexpr float kFirst[] = {0, 0.25f, 0.5f, 0.8f, 1.2f, 1.7f};
  static constexpr float kBack[] = {0.3f, 0.6f, 1.0f};
  const auto stepOf = [&s](float t) { return static_cast<int>(std::floor(t / s.step)); };
  // With nothing to dodge only the direction matters: keep going, or turn now. Too fast for
  // the turn markers, the character needs turns planned ahead even on an empty field.
  const bool onlyNow = threats_.empty() && std::abs(f.vx) < f.markerMissSpeed;

  float best = std::numeric_limits<float>::infinity();
  const auto consider = [&](const Future& fu, int taps, bool turnsNow) {
    float hit = 0;
    const float cost = Score(f, goal, s, fu, taps, hit);
    if (taps == 0) d.keepHitTime = hit;
    if (cost < best) {
      best = cost;
      d.cost = cost;
      d.hitTime = hit;
      d.turnNow = turnsNow;
    }
  };
  keep_.steps = once_.steps = twice_.steps = steps;
  Run(f, goal, s, Start(f), 0, -1, true, keep_);
  consider(keep_, 0, false);
  for (float a : kFirst) {
    const int ia = stepOf(r + a);
    if (ia >= steps) break;
    std::copy_n(keep_.xs.begin(), ia, once_.xs.begin());
    Run(f, goal, s, keep_.states[static_cast<size_t>(ia)], ia, ia, true, once_);
    consider(once_, 1, a == 0);
    if (onlyNow) break;
    for (float b : kBack) {
      const int ib = stepOf(r + a + b);
      if (ib >= steps) break;
      std::copy_n(once_.xs.begin(), ib, twice_.xs.begin());
      Run(f, goal, s, once_.states[static_cast<size_t>(ib)], ib, ib, false, twice_);
      consider(twice_, 2, a == 0);
    }
  }
  return d;
}
