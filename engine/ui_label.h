// Label: a line of text drawn in its object's rect.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/math.h"

class Label : public Component {
 public:
  enum class Align { Left, Center, Right };

  std::string text;
  Color color;
  float fontSize = 36;  // reference pixels
  Align align = Align::Center;
  bool bold = false;
};
