// FrameRenderer: draws one frame of the engine's model into an SDL renderer's whole output:
// black bars around the letterboxed 16:9 view, the world as the main camera sees it, then the
// UI canvases on top. Shared by the window, the headless screenshot and the benchmark.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "platform/sdl/art_library.h"
#include "platform/sdl/screen_mapping.h"
#include "platform/sdl/text_renderer.h"
#include "platform/sdl/ui_renderer.h"
#include "platform/sdl/world_renderer.h"

class FrameRenderer {
 public:
  // `artDir` "" means <asset root>/art; `fontDir` "" means the system's DejaVu fonts.
  explicit FrameRenderer(SDL_Renderer* renderer, const std::string& artDir = "",
                         const std::string& fontDir = "");

  // Draws the current model (what moves on screen moves in the model, by the game's clock).
  // While a scene that has just gone live starts up (Engine::SceneStarting), nothing is drawn
  // (false): the output keeps the last frame. Objects waiting for their start-up are left out.
  // With `onlyIfChanged`, a frame that would draw exactly what the last drawn one did (nothing
  // moved, no animation, no fade) is not drawn: false then, and the output keeps the last one.
  bool Draw(bool onlyIfChanged = false);
  // The next Draw draws whatever it finds (the window was exposed, its pixels are wanted).
  void Invalidate() { drawnValid_ = false; }

  // Whether Draw has every registered picture rasterised ahead, in the background, at the
  // size the play view shows it (again when the output size changes): the window turns it on,
  // one-off frames (screenshots, tests) need not.
  bool prewarm = false;
  // Starts the prewarm when it is due (Draw does it first).
  void StartPrewarm();
  static constexpr float kPlayViewSize = 3.6f;  // the camera's half height in play

  // The mapping of the last Draw (the output size may change with the window).
  const ScreenMapping& Mapping() const { return mapping_; }
  ScreenMapping CurrentMapping() const;

  ArtLibrary& Art() { return art_; }
  WorldRenderer& World() { return world_; }
  UiRenderer& Ui() { return ui_; }
  SDL_Renderer* Sdl() const { return renderer_; }
  // SDL's software renderer, which keeps what it drew: only changed pixels need drawing.
  bool IsSoftware() const;

 private:
  SDL_Renderer* renderer_;
  ArtLibrary art_;
  TextRenderer text_;
  WorldRenderer world_;
  UiRenderer ui_;
  ScreenMapping mapping_;
  void DrawPass();
  bool drawnValid_ = false;
  uint64_t drawnDigest_ = 0;
  uint64_t drawnTexturesFreed_ = 0;
  int drawnSwitches_ = -1;
  bool openingWarmed_ = false;  // scene switches seen by the last Draw
  size_t prewarmedPictures_ = 0;
  float prewarmedScale_ = 0;
};
