/*
 * Fits the reference screen into an output by the smaller of the two size ratios and centres it:
 * 960 x 800 gives scale 0.5, a 960 x 540 viewport and top 130.
 */
#include "platform/sdl/screen_mapping.h"

#include <algorithm>
#include <cmath>

ScreenMapping ScreenMapping::Letterbox(int outputWidth, int outputHeight) {
  ScreenMapping m;
  // At least one pixel, which keeps scale above zero for ToReference to divide by.
  m.outputWidth = std::max(outputWidth, 1);
  m.outputHeight = std::max(outputHeight, 1);
  m.scale = std::min(m.outputWidth / kWidth, m.outputHeight / kHeight);
  // Whole pixels for the corner, so that the world and the UI share one pixel grid.
  m.left = std::floor((m.outputWidth - kWidth * m.scale) * 0.5f);
  m.top = std::floor((m.outputHeight - kHeight * m.scale) * 0.5f);
  return m;
}

SDL_Rect ScreenMapping::Viewport() const {
  return {static_cast<int>(left), static_cast<int>(top),
          static_cast<int>(std::lround(kWidth * scale)),
          static_cast<int>(std::lround(kHeight * scale))};
}

// All four edges count as inside.
bool ScreenMapping::InViewport(float px, float py) const {
  return px >= left && py >= top && px <= left + kWidth * scale && py <= top + kHeight * scale;
}
