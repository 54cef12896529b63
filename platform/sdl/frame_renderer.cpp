#include "platform/sdl/frame_renderer.h"

#include "engine/assets.h"
#include "engine/camera.h"

FrameRenderer::FrameRenderer(SDL_Renderer* renderer, const std::string& artDir,
                             const std::string& fontDir)
    : renderer_(renderer),
      art_(renderer, artDir.empty() ? Assets::Root() + "/art" : artDir),
      text_(renderer, fontDir.empty() ? TextRenderer::kDefaultFontDir : fontDir),
      world_(renderer, art_),
      ui_(renderer, art_, text_) {}

ScreenMapping FrameRenderer::CurrentMapping() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) w = h = 1;
  return ScreenMapping::Letterbox(w, h);
}

void FrameRenderer::Draw(double realNow) {
  mapping_ = CurrentMapping();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (const Camera* camera = Camera::Main()) world_.Draw(*camera, mapping_, realNow);
  ui_.Draw(mapping_);
  world_.EndFrame();
  art_.EndFrame();
  text_.EndFrame();
}
