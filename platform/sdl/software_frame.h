// SoftwareFrame: an offscreen frame drawn by SDL's software renderer into a surface. Needs no
// display and no GPU: the headless screenshot, the tests and the benchmark draw through it.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math.h"
#include "platform/sdl/frame_renderer.h"

class SoftwareFrame {
 public:
  SoftwareFrame(int width, int height);
  ~SoftwareFrame();
  SoftwareFrame(const SoftwareFrame&) = delete;
  SoftwareFrame& operator=(const SoftwareFrame&) = delete;

  // The surface and renderer exist (false: SDL's error is in Error()).
  bool Ok() const { return frame_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Draws the model as it is now; false when nothing is drawn (a scene starting up, see
  // FrameRenderer::Draw), the surface then keeps what it had.
  bool Render();
  // Writes the last frame as a PNG; false with a logged error when it cannot.
  bool SavePng(const std::string& path) const;

  // The colour at an output pixel (0, 0 is the top left), alpha always 1.
  Color PixelAt(int x, int y) const;
  // The colour at a point of the 1920 x 1080 reference screen (origin bottom-left).
  Color PixelAtReference(Vec2 reference) const;

  SDL_Surface* Surface() const { return surface_; }
  FrameRenderer& Renderer() { return *frame_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FrameRenderer> frame_;
  std::string error_;
};
