// DodgePlanner: decides whether the character should turn now. It plays a handful of short
// futures forward (keep running; turn after the reaction time; turn later; turn and turn
// back), each with the character's own speed smoothing and its automatic turns at the markers
// and the throw zone, scores each against the falling rocks, the flames and the goal, and
// reports whether the best one starts with a turn now.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "game/autoplay/field_snapshot.h"

struct PlanGoal {
  enum class Kind : uint8_t {
    None,   // nothing to fetch: only stay safe
    Reach,  // get to x (an item lying there)
    Bank,   // run left into the throw zone
    Wait,   // stay near x (carrying while the zone is closed)
  };
  Kind kind = Kind::None;
  float x = 0;
  float reach = 0.5f;    // how close counts as there
  float heavyAfter = 1;  // carrying divisor once reached (a gem), 1 for a power-up
  bool picksUp = false;  // reaching it means carrying from then on
};

struct PlannerSettings {
  float horizon = 2.4f;    // seconds looked ahead
  float step = 0.04f;      // seconds per simulated step (a multiple of the physics step)
  float firstTurn = 0.2f;  // when a turn asked for now takes effect (reaction + input latency)
  float margin = 0.1f;     // extra width kept from every hazard
  float nearMiss = 0.35f;  // closer than this (beyond the margin) costs a little
  int ignoreRock = -1;     // a rock index left out (a lapse of attention), -1 for none
};

struct PlanDecision {
  bool turnNow = false;
  float cost = 0;
  // When the chosen future is hit, or infinity; the same for running on without a tap.
  float hitTime = std::numeric_limits<float>::infinity();
  float keepHitTime = std::numeric_limits<float>::infinity();
  int threats = 0;      // hazards that matter within the horizon
  int nearThreats = 0;  // rocks landing within 1.5 s closer than 2.5 units
};

class DodgePlanner {
 public:
  DodgePlanner();

  PlanDecision Decide(const FieldSnapshot& field, const PlanGoal& goal,
                      const PlannerSettings& settings);

 private:
  static constexpr int kMaxSteps = 128;
  struct Threat {
    float x = 0, halfWidth = 0;
    int first = 0, last = 0;  // step indexes of the danger window, inclusive
  };
  // Everything a future carries from one step to the next.
  struct SimState {
    float x = 0, v = 0;
    float heavy = 1, boost = 1, boostUntil = -1, speed = 0;
    uint32_t taken = 0;  // speed items already run over, by index (up to 32)
    int leftAge = 0, rightAge = 0, zoneAge = 0;  // physics steps each trigger has been touched
    bool holding = false;
    float reachTime = -1;  // goal reached, or -1
    float overranAt = -1;  // when it ran past a turn marker (off the field), or -1
  };
  struct Future {
    std::array<float, kMaxSteps> xs{};
    std::array<SimState, kMaxSteps> states{};  // at the start of each step, before a turn
    int steps = 0;
    SimState end;
  };

  void BuildThreats(const FieldSnapshot& field, const PlannerSettings& settings, int steps,
                    PlanDecision& d);
  static SimState Start(const FieldSnapshot& field);
  // Plays `out` on from step `from` and `state`, turning at the start of step `turnAt` (-1 for
  // no turn); the steps before `from` are the caller's (a shared beginning).
  void Run(const FieldSnapshot& field, const PlanGoal& goal, const PlannerSettings& s,
           SimState state, int from, int turnAt, bool keepStates, Future& out) const;
  float Score(const FieldSnapshot& field, const PlanGoal& goal, const PlannerSettings& s,
              const Future& f, int taps, float& hitTime) const;

  std::vector<Threat> threats_;
  // The future without a tap, one turning once, one turning and turning back: a plan shares
  // its beginning with the plan it branches from.
  Future keep_, once_, twice_;
};
