// FloatingText: a label pinned over a world point, kept there frame by frame while the camera
// moves. The label template rises, fades and switches itself off.
#pragma once

#include <string>

#include "engine/core.h"
#include "engine/ref.h"

class Camera;
class Label;
class UiRect;

class FloatingText : public Component {
 public:
  Label* floatingText = nullptr;
  Vec2 currentPos;
  // How the label rises and fades before it switches itself off.
  float riseSpeed = 0.6f;  // world units per second
  float lifetime = 1.2f;   // seconds of scaled time

  void SetText(const std::string& text, Color color, Vec2 worldPos);

  void OnEnable() override;
  void OnFrame() override;

 private:
  void Place(const Camera& cam, Vec2 worldPos);

  float age_ = 0;
  Color baseColor_;
  const Label* rectOf_ = nullptr;  // the label rect_ belongs to
  Ref<UiRect> rect_;
};
