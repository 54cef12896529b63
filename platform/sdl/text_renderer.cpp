#include "platform/sdl/text_renderer.h"

#include <algorithm>

#include "engine/log.h"

namespace {
constexpr int64_t kIdleFrames = 90;
}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer, std::string fontDir)
    : renderer_(renderer), fontDir_(std::move(fontDir)) {
  ttfReady_ = TTF_WasInit() > 0 || TTF_Init() == 0;
  if (!ttfReady_) Log::Warning("Text: SDL_ttf does not start: {}; no text is drawn", TTF_GetError());
  key_.reserve(128);
}

TextRenderer::~TextRenderer() {
  for (auto& [key, e] : texts_)
    if (e.text.texture) SDL_DestroyTexture(e.text.texture);
  for (auto& [key, f] : fonts_)
    if (f) TTF_CloseFont(f);
  // TTF_Quit is left to the process: other renderers may still hold fonts.
}

TTF_Font* TextRenderer::Font(int pixelSize, bool bold) {
  const int key = pixelSize * 2 + (bold ? 1 : 0);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const std::string path = fontDir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f && !warned_) {
    warned_ = true;
    Log::Warning("Text: cannot open the font {} ({}); install fonts-dejavu-core", path,
                 TTF_GetError());
  }
  if (f) TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
  fonts_.emplace(key, f);
  return f;
}

const TextRenderer::Text* TextRenderer::Get(std::string_view text, int pixelSize, bool bold) {
  if (text.empty() || !ttfReady_) return nullptr;
  pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
  key_.clear();
  key_ += bold ? 'B' : 'R';
  key_ += std::to_string(pixelSize);
  key_ += '|';
  key_ += text;
  auto it = texts_.find(key_);
  if (it != texts_.end()) {
    it->second.lastUsed = frame_;
    return it->second.text.texture ? &it->second.text : nullptr;
  }
  Entry e;
  e.lastUsed = frame_;
  if (TTF_Font* font = Font(pixelSize, bold)) {
    const std::string s(text);
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = s.find('\n') == std::string::npos
                               ? TTF_RenderUTF8_Blended(font, s.c_str(), white)
                               : TTF_RenderUTF8_Blended_Wrapped(font, s.c_str(), white, 0);
    if (surface) {
      e.text.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      e.text.width = surface->w;
      e.text.height = surface->h;
      SDL_FreeSurface(surface);
      if (e.text.texture) {
        SDL_SetTextureBlendMode(e.text.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(e.text.texture, SDL_ScaleModeLinear);
      }
    }
  }
  auto [pos, added] = texts_.emplace(key_, e);
  return pos->second.text.texture ? &pos->second.text : nullptr;
}

void TextRenderer::EndFrame() {
  ++frame_;
  if (frame_ % 30 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kIdleFrames) {
      if (it->second.text.texture) SDL_DestroyTexture(it->second.text.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}
