// FloatingTextManager: shows short texts over world points, using pooled labels hung under
// the menu manager's screen-space canvas.
#pragma once

#include <string>

#include "engine/core.h"
#include "engine/world.h"
#include "game/presentation/floating_text_parameter.h"

class FloatingTextManager : public Component {
 public:
  static inline PerWorld<FloatingTextManager*> Instance;

  // Floating Text
  const Template* FloatingText = nullptr;

  void ShowText(const std::string& text, Vec2 ownerPosition, Color _color);
  void ShowText(const FloatingTextParameter& para, Vec2 ownerPosition);

  void OnCreate() override;
  void OnDestroy() override;
};
