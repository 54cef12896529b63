// FocusOverlayView: shows the focus overlay's sprite only while it is closed in at all. Wide
// open, its hole covers the whole view, so drawing the huge sprite would only cost time.
#pragma once

#include "engine/core.h"

class SpriteView;

class FocusOverlayView : public Component {
 public:
  SpriteView* sprite = nullptr;
  float openScale = 12;  // at or above this scale nothing of the overlay is seen

  void OnFrame() override;
};
