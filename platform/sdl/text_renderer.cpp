/*
 * Turns strings into textures and caches them by style and content. Get builds the key and, on a
 * miss, has Make render the glyphs with a cached font, lay them over an optional shadow and upload
 * the result. Both caches stamp their entries with the frame_ counter, which EndFrame advances;
 * EndFrame and DropUnused free entries by the age of that stamp. A pointer from Get is therefore
 * good only until one of those two frees its entry.
 */
#include "platform/sdl/text_renderer.h"

#include <algorithm>

#include "engine/log.h"
#include "platform/sdl/draw_calls.h"

namespace {

// Checked on every 30th frame only, so a text goes 91 to 120 frames after its last use.
constexpr int64_t kIdleFrames = 90;

// Lays `top` over `bottom` (both ARGB8888, same size) with proper non-premultiplied "over",
// so the text's soft edges keep their colour where they lie over the shadow or over nothing.
void Over(SDL_Surface* bottom, const SDL_Surface* top, int dy) {
  // dy moves `top` down; rows and columns that would fall outside `bottom` are cut off.
  for (int y = 0; y < top->h && y + dy < bottom->h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(top->pixels) +
                                                        y * top->pitch);
    auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bottom->pixels) +
                                            (y + dy) * bottom->pitch);
    for (int x = 0; x < top->w && x < bottom->w; ++x) {
      const uint32_t s = src[x], d = dst[x];
      const float sa = (s >> 24) / 255.0f, da = (d >> 24) / 255.0f;
      // White text at alpha 0.5 over black shadow at 0.45 gives 0.5 + 0.45 * 0.5 = 0.725, and a
      // channel of 255 * 0.5 / 0.725, stored as 175.
      const float oa = sa + da * (1 - sa);
      // Both pixels are fully transparent: the division by oa below would be by zero.
      if (oa <= 0) continue;
      const auto channel = [&](int shift) {
        const float sc = ((s >> shift) & 0xFF), dc = ((d >> shift) & 0xFF);
        return static_cast<uint32_t>(std::clamp((sc * sa + dc * da * (1 - sa)) / oa, 0.0f, 255.0f));
      };
      dst[x] = (static_cast<uint32_t>(oa * 255.0f + 0.5f) << 24) | (channel(16) << 16) |
               (channel(8) << 8) | channel(0);
    }
  }
}

}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer, std::string fontDir)
    : renderer_(renderer), fontDir_(std::move(fontDir)) {
  // Skips the start when something else in the process has already started SDL_ttf.
  ttfReady_ = TTF_WasInit() > 0 || TTF_Init() == 0;
  if (!ttfReady_)
    Log::Warning("Text: SDL_ttf does not start: {}; no text is drawn", TTF_GetError());
  key_.reserve(128);
}

TextRenderer::~TextRenderer() {
  for (auto& [key, e] : texts_)
    if (e.text.texture) draw_calls::DestroyTexture(e.text.texture);
  for (auto& [key, f] : fonts_)
    if (f.font) TTF_CloseFont(f.font);
  // TTF_Quit is left to the process: other renderers may still hold fonts.
}

TTF_Font* TextRenderer::Font(int pixelSize, bool bold) {
  // Size 24 gives 48 for regular and 49 for bold, so no two fonts share a key.
  const int key = pixelSize * 2 + (bold ? 1 : 0);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    it->second.lastUsed = frame_;
    return it->second.font;
  }
  const std::string path = fontDir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f && !warned_) {
    warned_ = true;
    Log::Warning("Text: cannot open the font {} ({}); install fonts-dejavu-core", path,
                 TTF_GetError());
  }
  if (f) TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
  // A null font is stored too, so a missing file is not opened again for each text.
  fonts_.emplace(key, OpenFont{f, frame_});
  return f;
}

SDL_Surface* TextRenderer::Render(TTF_Font* font, const std::string& text, SDL_Color color) {
  // Glyphs are rendered opaque; the caller fades the finished texture instead.
  color.a = 255;
  // The wrapped call with width 0 breaks at newlines only, and its lines are centred by the
  // alignment set in Font.
  SDL_Surface* s = text.find('\n') == std::string::npos
                       ? TTF_RenderUTF8_Blended(font, text.c_str(), color)
                       : TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), color, 0);
  if (!s) return nullptr;
  // Over and the shadow loop read pixels as 32-bit ARGB, so the format has to be fixed here.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return argb;
}

// On failure the result has a null texture. Otherwise the texture belongs to whoever keeps the
// result: the cache, which destroys it when the entry goes.
TextRenderer::Text TextRenderer::Make(const std::string& text, const Style& style) {
  Text t;
  TTF_Font* font = Font(style.pixelSize, style.bold);
  if (!font) return t;
  SDL_Surface* glyphs = Render(font, text, style.color);
  if (!glyphs) return t;
  SDL_Surface* out = glyphs;
  if (style.shadowOffset > 0) {
    out = SDL_CreateRGBSurfaceWithFormat(0, glyphs->w, glyphs->h + style.shadowOffset, 32,
                                         SDL_PIXELFORMAT_ARGB8888);
    // The same glyphs in black; their alpha is then scaled by kShadowOpacity, so 255 becomes 114.
    SDL_Surface* shadow = Render(font, text, {0, 0, 0, 255});
    if (out && shadow) {
      SDL_FillRect(out, nullptr, 0);
      SDL_LockSurface(shadow);
      auto* px = static_cast<uint8_t*>(shadow->pixels);
      for (int y = 0; y < shadow->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(px + y * shadow->pitch);
        for (int x = 0; x < shadow->w; ++x) {
          const auto a = static_cast<uint32_t>((row[x] >> 24) * kShadowOpacity);
          row[x] = (a << 24) | (row[x] & 0x00FFFFFFu);
        }
      }
      SDL_UnlockSurface(shadow);
      // Order matters: the shadow goes down first, then the glyphs on top of it.
      Over(out, shadow, style.shadowOffset);
      Over(out, glyphs, 0);
      t.shadowOffset = style.shadowOffset;
    }
    if (shadow) SDL_FreeSurface(shadow);
    SDL_FreeSurface(glyphs);
    if (!out) return t;
  }
  t.texture = SDL_CreateTextureFromSurface(renderer_, out);
  t.width = out->w;
  t.height = out->h;
  // The texture has its own copy of the pixels, so the surface can go.
  SDL_FreeSurface(out);
  if (t.texture) {
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
  }
  return t;
}

const TextRenderer::Text* TextRenderer::Get(std::string_view text, const Style& style) {
  if (text.empty() || !ttfReady_) return nullptr;
  Style s = style;
  // Clamped before the key is built, so sizes 400 and 500 share one entry.
  s.pixelSize = std::clamp(s.pixelSize, kMinSize, kMaxSize);
  s.shadowOffset = std::max(0, s.shadowOffset);
  key_.clear();
  key_ += s.bold ? 'B' : 'R';
  key_ += std::to_string(s.pixelSize);
  key_ += ',';
  // Alpha is left out, so a fading text keeps using one texture.
  key_ += std::to_string((s.color.r << 16) | (s.color.g << 8) | s.color.b);
  key_ += ',';
  key_ += std::to_string(s.shadowOffset);
  key_ += '|';
  // The text comes last, after the numeric fields, so nothing in it can be mistaken for them.
  key_ += text;
  auto it = texts_.find(key_);
  if (it == texts_.end()) {
    Entry e;
    // A failed rendering is cached as well; it is not tried again while the text keeps being asked
    // for.
    e.text = Make(std::string(text), s);
    it = texts_.emplace(key_, e).first;
  }
  it->second.lastUsed = frame_;
  // Points into the map's node, which stays in place when other texts are added.
  return it->second.text.texture ? &it->second.text : nullptr;
}

void TextRenderer::DropUnused() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    // Get stamps entries with the current frame_, so a stamp equal to it means use since the last
    // EndFrame.
    if (it->second.lastUsed < frame_) {
      if (it->second.text.texture) draw_calls::DestroyTexture(it->second.text.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  // A font that would not open stays noted, so it is not tried again.
  for (auto it = fonts_.begin(); it != fonts_.end();) {
    if (it->second.font && it->second.lastUsed < frame_) {
      TTF_CloseFont(it->second.font);
      it = fonts_.erase(it);
    } else {
      ++it;
    }
  }
}

// Sweeps texts only; idle fonts stay open until DropUnused or the destructor.
void TextRenderer::EndFrame() {
  ++frame_;
  if (frame_ % 30 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kIdleFrames) {
      if (it->second.text.texture) draw_calls::DestroyTexture(it->second.text.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}
