// ShopManager: switches between the shop's tab pages, one visible at a time.
#pragma once

#include <vector>

#include "engine/core.h"

class FadeGroup;

class ShopManager : public Component {
 public:
  std::vector<FadeGroup*> canvasGroups;
  SceneObject* RemoveAdBut = nullptr;

  void SwichPanel(FadeGroup* group);

  void OnStart() override;

 private:
  static void SetShown(FadeGroup* g, bool shown);
};
