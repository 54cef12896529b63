// RockLoad: keeps a set number of rocks falling over the play field, for measuring how the cost
// of a frame grows with the number of live rocks. The rocks are copies of the game's rock
// templates made on top of the pool (play itself never makes any); a rock that has ended its
// fall is put back at the top, the way the spawner hands a pool copy out again.
#pragma once

#include <vector>

#include "engine/core.h"
#include "game/autoplay/bot_random.h"

class RockLoad : public Component {
 public:
  std::vector<const Template*> templates;  // rock templates, used in turn
  float left = -4.8f, right = 5.0f;        // where rocks fall (the spawn points' span)
  float top = 4.5f, bottom = -2.0f;        // the band the first rocks are spread over
  float speed = 3;

  // Makes (or frees) copies until `count` rocks exist, spread over the band.
  void SetCount(int count);
  int Count() const { return static_cast<int>(rocks_.size()); }
  // Rocks falling right now.
  int Live() const;

  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Place(SceneObject& rock, float y);
  BotRandom random_{99};
  std::vector<Ref<SceneObject>> rocks_;
};
