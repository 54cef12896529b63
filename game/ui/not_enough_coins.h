// NotEnoughCoins: a plain message panel with show and close operations.
#pragma once

#include "engine/core.h"
#include "engine/world.h"

class NotEnoughCoins : public Component {
 public:
  static inline PerWorld<NotEnoughCoins*> Instance;

  SceneObject* Panel = nullptr;

  void ShowUp();
  void Close();

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;
};
