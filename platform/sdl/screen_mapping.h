// ScreenMapping: where the reference screen (1920 x 1080, origin bottom-left, y up) lands in an
// output of any size: the largest 16:9 viewport centred in it, with bars on the other sides.
#pragma once

#include <SDL2/SDL_rect.h>

#include "engine/math.h"

struct ScreenMapping {
  float left = 0, top = 0;  // viewport corner in output pixels (y down)
  float scale = 1;          // output pixels per reference pixel
  int outputWidth = 0, outputHeight = 0;

  static ScreenMapping Letterbox(int outputWidth, int outputHeight);

  SDL_FPoint ToPixels(Vec2 reference) const {
    return {left + reference.x * scale, top + (kHeight - reference.y) * scale};
  }
  Vec2 ToReference(float px, float py) const {
    return {(px - left) / scale, kHeight - (py - top) / scale};
  }
  // A reference rect (min at the bottom left) in output pixels.
  SDL_FRect ToPixels(Vec2 min, Vec2 max) const {
    return {left + min.x * scale, top + (kHeight - max.y) * scale, (max.x - min.x) * scale,
            (max.y - min.y) * scale};
  }
  SDL_Rect Viewport() const;
  bool InViewport(float px, float py) const;

  static constexpr float kWidth = 1920, kHeight = 1080;
};
