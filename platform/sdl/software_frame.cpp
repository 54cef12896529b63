/*
 * A surface, a software renderer on it and a FrameRenderer are built in that order and torn down
 * in reverse. Render draws into the surface, and the PNG and pixel readers then take what it
 * holds, so they show the last frame drawn.
 */
#include "platform/sdl/software_frame.h"

#include <algorithm>

#include "engine/log.h"
#include "platform/sdl/png_file.h"

SoftwareFrame::SoftwareFrame(int width, int height) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                            SDL_PIXELFORMAT_ARGB8888);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  // Also catches a failed surface, since the renderer is then still null; frame_ stays empty and
  // Ok() is false.
  if (!renderer_) {
    error_ = SDL_GetError();
    return;
  }
  frame_ = std::make_unique<FrameRenderer>(renderer_);
}

SoftwareFrame::~SoftwareFrame() {
  frame_.reset();  // its textures belong to the renderer
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

bool SoftwareFrame::Render() {
  if (!frame_) return false;
  const bool drawn = frame_->Draw();
  // SDL may queue draw commands; the flush gets them into the surface before its pixels are read
  // directly.
  SDL_RenderFlush(renderer_);
  return drawn;
}

bool SoftwareFrame::SavePng(const std::string& path) const {
  if (!surface_) return false;
  if (std::string error; !WritePng(surface_, path, error)) {
    Log::Error("rockfall: cannot write the screenshot: {}", error);
    return false;
  }
  return true;
}

Color SoftwareFrame::PixelAt(int x, int y) const {
  // Outside the surface alpha is 0, which tells it from a real pixel.
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
  SDL_LockSurface(surface_);
  // Rows are pitch bytes apart, which can be more than width * 4.
  const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
  const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  SDL_UnlockSurface(surface_);
  return {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f, 1};
}

Color SoftwareFrame::PixelAtReference(Vec2 reference) const {
  if (!surface_) return {0, 0, 0, 0};
  const ScreenMapping m = ScreenMapping::Letterbox(surface_->w, surface_->h);
  const SDL_FPoint p = m.ToPixels(reference);
  return PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
}
