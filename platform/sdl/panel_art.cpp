/*
 * Rasterises rounded panels on the CPU, one pixel at a time, and keeps the results as textures for
 * reuse. Get clamps the request, packs it into a key and calls Draw only when that key is new;
 * FillRect works in a similar way through Solid, with tiles of one colour. Both stamp what they
 * hand out with frame_, which EndFrame advances, and EndFrame and DropUnused compare the stamps to
 * free old panels. Solid tiles stay until the destructor, which must run while the renderer still
 * exists.
 */
#include "platform/sdl/panel_art.h"

#include <algorithm>
#include <cmath>

#include "platform/sdl/draw_calls.h"

namespace {

// EndFrame looks only at every 60th frame, so a panel is freed between 121 and 180 frames after
// its last use.
constexpr int64_t kIdleFrames = 120;

struct Rgba {
  float r, g, b, a;
};

// Coverage of pixel (px, py) by a rounded rect at (x, y), size w x h, corner radius r.
float Cover(float px, float py, float x, float y, float w, float h, float r) {
  // Well inside or outside: no need for the distance.
  const float cx = px + 0.5f, cy = py + 0.5f;
  // The margin of 1 pixel leaves the soft edge, which reaches half a pixel to either side of the
  // outline, to the exact calculation below.
  if (cx < x - 1 || cy < y - 1 || cx > x + w + 1 || cy > y + h + 1) return 0;
  if (cx > x + r + 1 && cx < x + w - r - 1 && cy > y + 1 && cy < y + h - 1) return 1;
  if (cy > y + r + 1 && cy < y + h - r - 1 && cx > x + 1 && cx < x + w - 1) return 1;
  // The signed distance to a rounded box, sampled at the pixel's centre.
  const float qx = std::abs(px + 0.5f - (x + w * 0.5f)) - (w * 0.5f - r);
  const float qy = std::abs(py + 0.5f - (y + h * 0.5f)) - (h * 0.5f - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  const float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
  // The distance is negative inside, so coverage falls from 1 to 0 across one pixel. A pixel whose
  // centre lies right on the outline has d = 0 and gets 0.5, which smooths the edge.
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// Non-premultiplied "over".
void Over(Rgba& dst, Rgba src, float cover) {
  if (cover <= 0) return;
  const float sa = src.a * cover;
  const float oa = sa + dst.a * (1 - sa);
  // Nothing visible in either layer: stop before dividing by zero. Dividing by the alpha keeps
  // edges clean: opaque colour at cover 0.5 over an empty pixel keeps its full colour and gets
  // alpha 0.5, with no dark fringe.
  if (oa <= 0) return;
  dst.r = (src.r * sa + dst.r * dst.a * (1 - sa)) / oa;
  dst.g = (src.g * sa + dst.g * dst.a * (1 - sa)) / oa;
  dst.b = (src.b * sa + dst.b * dst.a * (1 - sa)) / oa;
  dst.a = oa;
}

// The fields fit only because Get has clamped them: 2048 needs 12 bits, 127 needs 7 and 31 needs
// 5. Red, green and blue lose their two lowest bits while alpha keeps all 8, so red 200 and 203
// (both 50 after the shift) share one panel, in the colour that was asked for first.
uint64_t Key(int w, int h, int radius, SDL_Color c, PanelArt::Look look, int lip) {
  uint64_t k = static_cast<uint64_t>(w) & 0xFFF;
  k = k << 12 | (static_cast<uint64_t>(h) & 0xFFF);
  k = k << 7 | (static_cast<uint64_t>(radius) & 0x7F);
  k = k << 2 | static_cast<uint64_t>(look);
  k = k << 5 | (static_cast<uint64_t>(lip) & 0x1F);
  // 38 bits so far; the colour, quantised to 26 bits, fills the rest.
  k = k << 26 | (static_cast<uint64_t>(c.r >> 2) << 20 | static_cast<uint64_t>(c.g >> 2) << 14 |
                 static_cast<uint64_t>(c.b >> 2) << 8 | c.a);
  return k;
}

}  // namespace

PanelArt::~PanelArt() {
  for (auto& [k, e] : panels_)
    if (e.panel.texture) draw_calls::DestroyTexture(e.panel.texture);
  for (auto& [k, e] : solids_)
    if (e.panel.texture) draw_calls::DestroyTexture(e.panel.texture);
}

// Returns a surface the caller must free, or null if SDL cannot create one. `top` is set only on
// success.
SDL_Surface* PanelArt::Draw(int w, int h, int radius, SDL_Color color, Look look, int lip,
                            int& top) {
  const bool raised = look == Look::Raised || look == Look::Pressed;
  const int th = raised ? h + lip : h;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, th, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  const Rgba face{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
  const Rgba dark{face.r * 0.55f, face.g * 0.55f, face.b * 0.55f, face.a};
  const Rgba rim{std::min(1.0f, face.r + 0.22f), std::min(1.0f, face.g + 0.22f),
                 std::min(1.0f, face.b + 0.28f), face.a * 0.9f};
  const Rgba sheen{1, 1, 1, 0.10f * face.a};
  const float r = static_cast<float>(radius);
  // For a lip of 8, a raised face starts at row 0 with 8 dark rows showing below it. A pressed one
  // starts at row 6, leaving 6 clear rows above and 2 dark ones below, so both textures have the
  // same height and the button does not shift.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // A pressed face sits on a 2 px lip; a raised one on the full lip.
  top = look == Look::Pressed ? std::max(0, lip - 2) : 0;
  const float faceY = static_cast<float>(top);
  // The rim grows slowly with the height: 100 pixels give 1.2 + 1.5 = 2.7, rounded to 3, and small
  // panels keep at least 2.
  const float rimW = std::max(2.0f, std::round(fh * 0.012f + 1.5f));
  SDL_LockSurface(s);
  for (int y = 0; y < th; ++y) {
    // Rows are stepped by the pitch, in bytes, because SDL may pad them beyond w * 4.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      Rgba px{0, 0, 0, 0};
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      switch (look) {
        case Look::Flat:
          Over(px, face, Cover(fx, fy, 0, 0, fw, fh, r));
          break;
        case Look::Rimmed:
          Over(px, rim, Cover(fx, fy, 0, 0, fw, fh, r));
          // The inner radius is smaller by the rim's width, so that both outlines share their
          // corner centres and the rim stays equally thick around the bend.
          Over(px, face,
               Cover(fx, fy, rimW, rimW, fw - 2 * rimW, fh - 2 * rimW, std::max(0.0f, r - rimW)));
          break;
        case Look::Raised:
        case Look::Pressed:
          // Layers go from back to front: the dark body lowered by the lip, the face over it, then
          // a faint white sheen on the upper part of the face.
          Over(px, dark, Cover(fx, fy, 0, static_cast<float>(lip), fw, fh, r));
          Over(px, face, Cover(fx, fy, 0, faceY, fw, fh, r));
          Over(px, sheen, Cover(fx, fy, r * 0.5f, faceY + 3, fw - r, fh * 0.42f, r * 0.7f));
          break;
      }
      row[x] = static_cast<uint32_t>(px.a * 255.0f + 0.5f) << 24 |
               static_cast<uint32_t>(px.r * 255.0f + 0.5f) << 16 |
               static_cast<uint32_t>(px.g * 255.0f + 0.5f) << 8 |
               static_cast<uint32_t>(px.b * 255.0f + 0.5f);
    }
  }
  SDL_UnlockSurface(s);
  return s;
}

const PanelArt::Panel* PanelArt::Get(int w, int h, int radius, SDL_Color color, Look look,
                                     int lip) {
  w = std::clamp(w, 1, kMaxSide);
  h = std::clamp(h, 1, kMaxSide);
  // Must follow the clamping of w and h. A radius above half the shorter side would make the
  // corners overlap: 40 on a 100 x 30 face becomes 15.
  radius = std::clamp(radius, 0, std::min({w / 2, h / 2, 127}));
  lip = std::clamp(lip, 0, 31);
  const uint64_t key = Key(w, h, radius, color, look, lip);
  auto it = panels_.find(key);
  if (it == panels_.end()) {
    Entry e;
    int top = 0;
    if (SDL_Surface* s = Draw(w, h, radius, color, look, lip, top)) {
      e.panel.texture = SDL_CreateTextureFromSurface(renderer_, s);
      e.panel.width = s->w;
      e.panel.height = s->h;
      e.panel.top = top;
      SDL_FreeSurface(s);
      if (e.panel.texture) SDL_SetTextureBlendMode(e.panel.texture, SDL_BLENDMODE_BLEND);
    }
    // A failed panel is stored as well, with a null texture, so it is not drawn again on each
    // request; Get returns null for it until the entry is dropped.
    it = panels_.emplace(key, e).first;
  }
  it->second.lastUsed = frame_;
  // The pointer leads into the map. Adding panels does not move it, but it dies when EndFrame or
  // DropUnused erases the entry.
  return it->second.panel.texture ? &it->second.panel : nullptr;
}

SDL_Texture* PanelArt::Solid(SDL_Color color) {
  // The key is the exact ARGB pixel, so it also serves as the fill value below.
  const uint32_t key =
      static_cast<uint32_t>(color.a) << 24 | color.r << 16 | color.g << 8 | color.b;
  auto it = solids_.find(key);
  if (it == solids_.end()) {
    Entry e;
    if (SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormat(0, kTile, kTile, 32, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_FillRect(s, nullptr, key);
      e.panel.texture = SDL_CreateTextureFromSurface(renderer_, s);
      e.panel.width = e.panel.height = kTile;
      SDL_FreeSurface(s);
      if (e.panel.texture) SDL_SetTextureBlendMode(e.panel.texture, SDL_BLENDMODE_BLEND);
    }
    it = solids_.emplace(key, e).first;
  }
  it->second.lastUsed = frame_;
  return it->second.panel.texture;
}

void PanelArt::FillRect(const SDL_Rect& r, SDL_Color color) {
  if (color.a == 0 || r.w <= 0 || r.h <= 0) return;
  if (color.a == 255) {
    draw_calls::SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    draw_calls::SetRenderDrawColor(renderer_, color.r, color.g, color.b, 255);
    draw_calls::RenderFillRect(renderer_, &r);
    return;
  }
  SDL_Texture* tile = Solid(color);
  if (!tile) return;
  // The tile is shared through Solid, so a tint left on it by another user is reset first.
  draw_calls::SetTextureColorMod(tile, 255, 255, 255);
  draw_calls::SetTextureAlphaMod(tile, 255);
  for (int y = r.y; y < r.y + r.h; y += kTile) {
    for (int x = r.x; x < r.x + r.w; x += kTile) {
      // Tiles at the right and bottom are cropped, not scaled: a width of 300 is copied as 128,
      // 128 and 44.
      const SDL_Rect src{0, 0, std::min(kTile, r.x + r.w - x), std::min(kTile, r.y + r.h - y)};
      const SDL_Rect dst{x, y, src.w, src.h};
      draw_calls::RenderCopy(renderer_, tile, &src, &dst);
    }
  }
}

// Call it after a frame's panels have been fetched and before EndFrame. Right after EndFrame every
// stamp is older than frame_, and the whole cache would go.
void PanelArt::DropUnused() {
  for (auto it = panels_.begin(); it != panels_.end();) {
    if (it->second.lastUsed < frame_) {
      if (it->second.panel.texture) draw_calls::DestroyTexture(it->second.panel.texture);
      it = panels_.erase(it);
    } else {
      ++it;
    }
  }
}

void PanelArt::EndFrame() {
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto* map : {&panels_}) {
    for (auto it = map->begin(); it != map->end();) {
      if (frame_ - it->second.lastUsed > kIdleFrames) {
        if (it->second.panel.texture) draw_calls::DestroyTexture(it->second.panel.texture);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
  }
}
