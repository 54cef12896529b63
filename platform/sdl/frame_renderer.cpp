#include "platform/sdl/frame_renderer.h"

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/picture.h"

FrameRenderer::FrameRenderer(SDL_Renderer* renderer, const std::string& artDir,
                             const std::string& fontDir)
    : renderer_(renderer),
      art_(renderer, artDir.empty() ? Assets::Root() + "/art" : artDir),
      text_(renderer, fontDir.empty() ? TextRenderer::kDefaultFontDir : fontDir),
      world_(renderer, art_),
      ui_(renderer, art_, text_) {}

bool FrameRenderer::IsSoftware() const {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

ScreenMapping FrameRenderer::CurrentMapping() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) w = h = 1;
  return ScreenMapping::Letterbox(w, h);
}

void FrameRenderer::Draw(double realNow) {
  mapping_ = CurrentMapping();
  const auto& pictures = Pictures::All();
  if (prewarm && (pictures.size() != prewarmedPictures_ || mapping_.scale != prewarmedScale_)) {
    prewarmedPictures_ = pictures.size();
    prewarmedScale_ = mapping_.scale;
    const float ppu = mapping_.scale * ScreenMapping::kHeight / (2 * kPlayViewSize);
    std::vector<ArtLibrary::Request> requests;
    requests.reserve(pictures.size());
    for (const Picture* p : pictures)
      requests.push_back({p->name, p->size.x * ppu, p->size.y * ppu});
    art_.Prewarm(std::move(requests));
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  const SDL_Rect v = mapping_.Viewport();
  if (v.x > 0 || v.y > 0 || v.w < mapping_.outputWidth || v.h < mapping_.outputHeight) {
    // Only the bars: the view itself is drawn over in full. An accelerated renderer wants a
    // clear each frame anyway, and it costs it nothing.
    if (IsSoftware()) {
      const SDL_Rect bars[4] = {
          {0, 0, mapping_.outputWidth, v.y},
          {0, v.y + v.h, mapping_.outputWidth, mapping_.outputHeight - v.y - v.h},
          {0, v.y, v.x, v.h},
          {v.x + v.w, v.y, mapping_.outputWidth - v.x - v.w, v.h}};
      SDL_RenderFillRects(renderer_, bars, 4);
    } else {
      SDL_RenderClear(renderer_);
    }
  } else if (!IsSoftware()) {
    SDL_RenderClear(renderer_);
  }
  if (const Camera* camera = Camera::Main()) {
    world_.Draw(*camera, mapping_, realNow);
  } else {
    SDL_RenderFillRect(renderer_, &v);
  }
  ui_.Draw(mapping_);
  world_.EndFrame();
  art_.EndFrame();
  text_.EndFrame();
}
