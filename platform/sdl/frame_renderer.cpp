#include "platform/sdl/frame_renderer.h"

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/scenes.h"
#include "platform/sdl/draw_calls.h"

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

void FrameRenderer::StartPrewarm() {
  mapping_ = CurrentMapping();
  const auto& pictures = Pictures::All();
  if (prewarm && (pictures.size() != prewarmedPictures_ || mapping_.scale != prewarmedScale_)) {
    prewarmedPictures_ = pictures.size();
    prewarmedScale_ = mapping_.scale;
    const auto ppu = [&](float viewSize) {
      return mapping_.scale * ScreenMapping::kHeight / (2 * viewSize);
    };
    std::vector<ArtLibrary::Request> requests;
    // The scene after the boot screen first, while the boot screen shows: it is wanted first.
    if (!openingWarmed_) {
      for (const Pictures::Opening& o : Pictures::OpeningPictures())
        if (const Picture* p = Pictures::Find(o.name))
          requests.push_back({p->name, p->size.x * o.scale * ppu(o.viewSize),
                              p->size.y * o.scale * ppu(o.viewSize)});
      openingWarmed_ = true;
    }
    const float play = ppu(kPlayViewSize);
    for (const Picture* p : pictures)
      requests.push_back({p->name, p->size.x * play, p->size.y * play});
    art_.Prewarm(std::move(requests));
  }
}

bool FrameRenderer::Draw(bool onlyIfChanged) {
  StartPrewarm();
  // A scene that has just gone live shows what its start-ups are yet to switch off or put in
  // place (every panel at once, effects on show): the output keeps the last frame meanwhile.
  if (Engine::SceneStarting()) return false;
  bool draw = true;
  if (onlyIfChanged) {
    // A walk that only digests what it would draw: far cheaper than drawing it.
    draw_calls::Begin(/*dry=*/true);
    DrawPass();
    const uint64_t digest = draw_calls::Digest();
    const uint64_t freed = draw_calls::TexturesFreed();
    draw = !drawnValid_ || digest != drawnDigest_ || freed != drawnTexturesFreed_;
    drawnValid_ = true;
    drawnDigest_ = digest;
    drawnTexturesFreed_ = freed;
  } else {
    drawnValid_ = false;
  }
  if (draw) {
    draw_calls::Begin(/*dry=*/false);
    DrawPass();
  }
  // The first frame of a new scene: texts, panels and fonts the old one alone drew (the boot
  // screen's title) are freed now rather than when they have aged.
  const int switches = Scenes::SwitchCount();
  if (switches != drawnSwitches_) {
    if (drawnSwitches_ >= 0) {
      text_.DropUnused();
      ui_.DropUnused();
    }
    drawnSwitches_ = switches;
  }
  ui_.EndFrame();
  art_.EndFrame();
  text_.EndFrame();
  return draw;
}

void FrameRenderer::DrawPass() {
  draw_calls::RenderSetClipRect(renderer_, nullptr);
  draw_calls::SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  draw_calls::SetRenderDrawColor(renderer_, 0, 0, 0, 255);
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
      draw_calls::RenderFillRects(renderer_, bars, 4);
    } else {
      draw_calls::RenderClear(renderer_);
    }
  } else if (!IsSoftware()) {
    draw_calls::RenderClear(renderer_);
  }
  if (const Camera* camera = Camera::Main()) {
    world_.Draw(*camera, mapping_);
  } else {
    draw_calls::RenderFillRect(renderer_, &v);
  }
  ui_.Draw(mapping_);
}
