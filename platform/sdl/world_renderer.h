// WorldRenderer: draws the world as the main camera sees it: every enabled SpriteView of an
// active object in the active and the kept scene, lowest `order` first and, within an order,
// in creation order; particles with their object's sprite order; the camera's size, position
// and turn (the shake) through Camera::WorldToScreen, as the UI's world-pinned labels use it.
// Objects moved by bodies are drawn where ViewPose puts them, between their last two steps.
//
// The software renderer (screenshots, machines with no GPU) leaves the camera's turn out and
// keeps only its position: turning a full-screen picture in software costs tens of
// milliseconds a frame, and turning the sprites but not the backdrop under them would tear
// the picture apart. An object's own turn still shows for art up to
// ArtLibrary::kMaxTurnedSide pixels; larger art stays upright at its place.
//
// A sprite's `pose` art is drawn in place of its picture's where that art exists, and its
// `streak` behind it (the game sets both). One touch of art by convention (see
// platform/sdl/README.md): <picture>_trail behind a moving body, pointing away from its motion.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "platform/sdl/art_library.h"
#include "platform/sdl/screen_mapping.h"

class Camera;
class Component;
class Scene;
class SceneObject;
class SpriteView;
class ParticleEmitter;
struct Picture;

class WorldRenderer {
 public:
  WorldRenderer(SDL_Renderer* renderer, ArtLibrary& art);

  // Clears the viewport with the camera's background and draws the world over it.
  void Draw(const Camera& camera, const ScreenMapping& mapping);

  // Figures of the last Draw.
  int SpritesDrawn() const { return spritesDrawn_; }
  int ParticlesDrawn() const { return particlesDrawn_; }

 private:
  struct Item {
    int order;
    uint32_t objectId;
    int seq;
    const Component* component;
    bool particles;
  };
  // An on-screen rectangle, possibly turned and mirrored.
  struct Quad {
    SDL_FPoint centre;
    float w, h, angle;  // angle in degrees, clockwise on screen
    SDL_RendererFlip flip;
  };

  void Collect(const Scene& scene);
  Vec2 ToPixels(Vec3 world) const;
  // The quad through three pixel corners: local (x0, y0), (x1, y0) and (x0, y1).
  static Quad QuadFrom(SDL_FPoint p00, SDL_FPoint p10, SDL_FPoint p01);
  void DrawArt(const ArtLibrary::Art& art, const Quad& q, Color tint);
  // Narrows an upright copy to the whole source pixels that reach the viewport (false when
  // none do): SDL's software renderer scales a copy that crosses its surface's edge through a
  // temporary surface of the full destination size, gigabytes for art blown up far beyond the
  // view (the focus fade wide open).
  bool ClipToViewport(const ArtLibrary::Art& art, SDL_RendererFlip flip, SDL_FRect& dst,
                      SDL_Rect& src) const;
  Quad SpriteQuad(const SpriteView& sprite) const;
  // Whether the sprite hides the whole viewport (an opaque backdrop drawn first).
  bool CoversViewport(const SpriteView& sprite);
  void DrawSprite(const SpriteView& sprite);
  void DrawTrail(const SpriteView& sprite, const Picture& picture);
  void DrawStreak(const SpriteView& sprite, const Picture& picture);
  void DrawParticles(const ParticleEmitter& emitter);
  const std::string& TrailOf(const Picture& picture);

  SDL_Renderer* renderer_;
  ArtLibrary& art_;
  std::vector<Item> items_;
  std::unordered_map<const Picture*, std::string> trails_;  // "" when there is none
  const Camera* camera_ = nullptr;
  // World offsets from the camera turned by the camera's own turn before WorldToScreen undoes
  // it: the camera's turn left out (software).
  bool cameraTurnShown_ = true;
  Quat cameraTurn_;
  Vec3 cameraCentre_;
  ScreenMapping mapping_;
  float pixelsPerUnit_ = 1;
  bool software_ = false;
  int spritesDrawn_ = 0, particlesDrawn_ = 0;
};
