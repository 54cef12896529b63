// TextRenderer: UI text through SDL2_ttf with DejaVu Sans. A text is rendered once per pixel
// size, weight, colour and shadow, kept as a texture while it is drawn, and freed when it has
// not been drawn for a while. The colour (without its opacity) and the drop shadow are baked
// into the texture, so a draw is one plain blended copy: the software renderer's fast path.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class TextRenderer {
 public:
  struct Style {
    int pixelSize = 24;
    bool bold = false;
    SDL_Color color{255, 255, 255, 255};  // alpha ignored: opacity is applied when drawing
    int shadowOffset = 0;                 // pixels down; 0 for no shadow
  };
  struct Text {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // including the shadow
    int shadowOffset = 0;
  };

  // `fontDir` holds DejaVuSans.ttf and DejaVuSans-Bold.ttf.
  TextRenderer(SDL_Renderer* renderer, std::string fontDir);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The rendered text (lines split at '\n'), or null for an empty text or a missing font.
  const Text* Get(std::string_view text, const Style& style);
  // Frees the texts not drawn for a while.
  void EndFrame();
  // Frees the texts, and closes the fonts, not used since the last EndFrame (the scene that
  // showed them is gone).
  void DropUnused();

  static constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";
  static constexpr int kMinSize = 6, kMaxSize = 400;
  static constexpr float kShadowOpacity = 0.45f;

 private:
  struct Entry {
    Text text;
    int64_t lastUsed = 0;
  };
  TTF_Font* Font(int pixelSize, bool bold);
  SDL_Surface* Render(TTF_Font* font, const std::string& text, SDL_Color color);
  Text Make(const std::string& text, const Style& style);

  SDL_Renderer* renderer_;
  std::string fontDir_;
  bool ttfReady_ = false;
  bool warned_ = false;
  struct OpenFont {
    TTF_Font* font = nullptr;
    int64_t lastUsed = 0;
  };
  std::unordered_map<int, OpenFont> fonts_;  // key: size * 2 + bold
  std::unordered_map<std::string, Entry> texts_;
  std::string key_;  // reused lookup key
  int64_t frame_ = 0;
};
