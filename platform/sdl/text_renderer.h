// TextRenderer: UI text through SDL2_ttf with DejaVu Sans. Lines are rendered white once per
// text, pixel size and weight, kept as textures while they are drawn, and tinted at draw time.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class TextRenderer {
 public:
  struct Text {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };

  // `fontDir` holds DejaVuSans.ttf and DejaVuSans-Bold.ttf.
  TextRenderer(SDL_Renderer* renderer, std::string fontDir);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The rendered text (lines split at '\n'), or null for an empty text or a missing font.
  const Text* Get(std::string_view text, int pixelSize, bool bold);
  // Frees the texts not drawn for a while.
  void EndFrame();

  static constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";
  static constexpr int kMinSize = 6, kMaxSize = 400;

 private:
  struct Entry {
    Text text;
    int64_t lastUsed = 0;
  };
  TTF_Font* Font(int pixelSize, bool bold);

  SDL_Renderer* renderer_;
  std::string fontDir_;
  bool ttfReady_ = false;
  bool warned_ = false;
  std::unordered_map<int, TTF_Font*> fonts_;  // key: size * 2 + bold
  std::unordered_map<std::string, Entry> texts_;
  std::string key_;  // reused lookup key
  int64_t frame_ = 0;
};
