// Picture: a named piece of art. The renderer rasterises assets/art/<name>.svg at the size the
// picture takes on screen; the engine only knows its name, size and pivot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

struct Picture {
  std::string name;
  Vec2 size{1, 1};         // world units at scale 1
  Vec2 pivot{0.5f, 0.5f};  // 0..1 from the bottom-left corner; the object's position sits here
};

// Process-wide registry of pictures by name (content fills it at start).
class Pictures {
 public:
  // Registers a picture; one with the same name is updated in place, so sprites that already
  // hold it see the new size and pivot. The pointer stays valid for the process.
  static const Picture* Add(Picture p);
  static const Picture* Find(std::string_view name);
  // Like Find, but logs an error naming the picture when it is missing.
  static const Picture* Get(std::string_view name);
  // Every registered picture, in the order they were first added (the renderer preloads them).
  static const std::vector<const Picture*>& All();

  // The pictures the first scene after the boot screen opens on, seen through a camera of
  // `viewSize` (half the view's height in world units) at `scale`: a renderer rasterises them
  // while the boot screen shows, so the switch finds them ready. Replaces the earlier list.
  struct Opening {
    std::string name;
    float viewSize = 1;
    float scale = 1;
  };
  static void SetOpening(std::vector<Opening> pictures);
  static const std::vector<Opening>& OpeningPictures();
};
