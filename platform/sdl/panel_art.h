// PanelArt: the UI's rounded panels, drawn once per size, colour and look into a texture and
// reused while they are drawn. A panel is then one plain blended copy, which the software
// renderer does several times faster than filling rounded shapes with a tinted colour.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <unordered_map>

class PanelArt {
 public:
  enum class Look : uint8_t {
    Flat,     // a rounded rect
    Rimmed,   // a rounded rect with a faint lighter rim (dialogs)
    Raised,   // a button face with a darker lip under it and a soft sheen
    Pressed,  // the same button, pushed down onto a thin lip
  };
  struct Panel {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // the texture's; a raised look is taller by its lip
    int top = 0;                // rows above the face (a pressed face sits lower)
  };

  explicit PanelArt(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~PanelArt();
  PanelArt(const PanelArt&) = delete;
  PanelArt& operator=(const PanelArt&) = delete;

  // A panel whose face is w x h pixels with corners of `radius`, in `color` (its alpha baked
  // in). `lip` is the raised looks' lip in pixels.
  const Panel* Get(int w, int h, int radius, SDL_Color color, Look look, int lip = 0);
  // A solid texture to tile plain translucent fills with (see FillRect).
  SDL_Texture* Solid(SDL_Color color);
  // Fills a rect in a translucent colour by tiling Solid: the renderer's fast copy path
  // instead of its slow blended fill. Opaque colours are plain fills.
  void FillRect(const SDL_Rect& r, SDL_Color color);

  void EndFrame();
  // Frees the panels not drawn since the last EndFrame.
  void DropUnused();

  static constexpr int kMaxSide = 2048, kTile = 128;

 private:
  struct Entry {
    Panel panel;
    int64_t lastUsed = 0;
  };
  SDL_Surface* Draw(int w, int h, int radius, SDL_Color color, Look look, int lip, int& top);

  SDL_Renderer* renderer_;
  std::unordered_map<uint64_t, Entry> panels_;
  std::unordered_map<uint32_t, Entry> solids_;
  int64_t frame_ = 0;
};
