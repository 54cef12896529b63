// A message, an offset and a colour for a floating text, kept in a designer's settings.
#pragma once

#include <string>

#include "engine/math.h"

struct FloatingTextParameter {
  // Display Text Message
  std::string message = "MESSAGE";
  Vec2 localTextOffset{0, 1};
  Color textColor{1, 0.92156863f, 0.015686275f, 1};
};
