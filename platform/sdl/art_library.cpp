#include "platform/sdl/art_library.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace {

constexpr int kMaxRastersPerName = 4;
// A raster unused for this many frames is freed (the menu's close-up sizes after the glide).
constexpr int64_t kIdleFrames = 600;
constexpr int kMaxDot = 96;
constexpr int kMaxDisc = 96;

int Side(float v) { return std::clamp(static_cast<int>(std::lround(v)), 1, ArtLibrary::kMaxSide); }

// The art's own width / height from the root element (width and height, else the viewBox),
// so rasters can be asked for at exactly the size they are drawn; 0 when it does not say.
float IntrinsicAspect(const std::string& svg) {
  const size_t start = svg.find("<svg");
  if (start == std::string::npos) return 0;
  const size_t end = svg.find('>', start);
  const std::string root = svg.substr(start, end == std::string::npos ? 512 : end - start);
  const auto number = [&](const char* attr) {
    const size_t at = root.find(attr);
    return at == std::string::npos ? 0.0f : std::strtof(root.c_str() + at + std::strlen(attr), nullptr);
  };
  const float w = number(" width=\""), h = number(" height=\"");
  if (w > 0 && h > 0) return w / h;
  const size_t vb = root.find("viewBox=\"");
  if (vb == std::string::npos) return 0;
  float v[4] = {0, 0, 0, 0};
  const char* p = root.c_str() + vb + 9;
  for (float& x : v) {
    char* next = nullptr;
    x = std::strtof(p, &next);
    p = next;
    while (*p == ',' || *p == ' ') ++p;
  }
  return v[2] > 0 && v[3] > 0 ? v[2] / v[3] : 0;
}

}  // namespace

ArtLibrary::ArtLibrary(SDL_Renderer* renderer, std::string artDir)
    : renderer_(renderer), artDir_(std::move(artDir)) {
  dots_.resize(kMaxDot + 1);
  discs_.resize(kMaxDisc + 1);
}

ArtLibrary::~ArtLibrary() {
  for (auto& [name, e] : entries_)
    for (Raster& r : e.rasters) FreeArt(r.art);
  for (Art& a : dots_) FreeArt(a);
  for (Art& a : discs_) FreeArt(a);
  FreeArt(placeholder_);
}

void ArtLibrary::FreeArt(Art& a) {
  if (a.texture) SDL_DestroyTexture(a.texture);
  a = Art{};
}

ArtLibrary::Entry& ArtLibrary::Load(std::string_view name, bool warnIfMissing) {
  auto it = entries_.find(name);
  if (it == entries_.end()) it = entries_.emplace(std::string(name), Entry{}).first;
  Entry& e = it->second;
  if (e.loaded) return e;
  e.loaded = true;
  const std::string path = artDir_ + "/" + std::string(name) + ".svg";
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    e.svg = text.str();
  }
  if (e.svg.empty()) {
    e.broken = true;
    if (warnIfMissing) {
      Log::Warning("Art: no SVG for picture '{}' ({}); drawing a placeholder", name, path);
      missing_.emplace_back(name);
    }
    return e;
  }
  e.aspect = IntrinsicAspect(e.svg);
  // Probe once at a small size: catches art nanosvg cannot read (and learns the aspect when
  // the file does not say it).
  Art probe;
  if (!Rasterise(e, 64, 64, probe)) {
    e.broken = true;
    if (warnIfMissing) {
      Log::Warning("Art: cannot rasterise '{}' ({}); drawing a placeholder", name, path);
      missing_.emplace_back(name);
    }
    return e;
  }
  e.rasters.push_back({probe, frame_});
  return e;
}

bool ArtLibrary::Rasterise(Entry& e, int w, int h, Art& out) {
  SDL_RWops* rw = SDL_RWFromConstMem(e.svg.data(), static_cast<int>(e.svg.size()));
  if (!rw) return false;
  // The loader leaves the stream open.
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s || s->w <= 0 || s->h <= 0) {
    if (s) SDL_FreeSurface(s);
    return false;
  }
  ++rasterCount_;
  if (e.aspect <= 0) e.aspect = static_cast<float>(s->w) / static_cast<float>(s->h);
  out = MakeTexture(s, true);
  SDL_FreeSurface(s);
  return out.texture != nullptr;
}

ArtLibrary::Art ArtLibrary::MakeTexture(SDL_Surface* surface, bool analyse) {
  Art a;
  a.width = surface->w;
  a.height = surface->h;
  if (analyse) {
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb) {
      SDL_LockSurface(argb);
      const auto* row0 = static_cast<const uint8_t*>(argb->pixels);
      // A pixel inside the border stands for the whole (tiny rasters have no inside).
      const int cx = argb->w > 2 ? 1 : 0, cy = argb->h > 2 ? 1 : 0;
      const uint32_t first = reinterpret_cast<const uint32_t*>(row0 + cy * argb->pitch)[cx];
      bool opaque = true, solid = true;
      // The outermost pixels are only partly covered at most sizes; they do not count against
      // opacity (a copy without blending keeps their colour, which is right).
      for (int y = 0; y < argb->h && (opaque || solid); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(row0 + y * argb->pitch);
        const bool edgeRow = y == 0 || y == argb->h - 1;
        for (int x = 0; x < argb->w; ++x) {
          const uint32_t p = row[x];
          const bool edge = edgeRow || x == 0 || x == argb->w - 1;
          if (!edge && (p >> 24) != 0xFF) opaque = false;
          if (!edge && (p | 0xFF000000u) != (first | 0xFF000000u)) solid = false;
        }
      }
      SDL_UnlockSurface(argb);
      a.opaque = opaque;
      a.solid = solid;
      a.solidColor = {static_cast<Uint8>(first >> 16), static_cast<Uint8>(first >> 8),
                      static_cast<Uint8>(first), static_cast<Uint8>(first >> 24)};
      a.texture = SDL_CreateTextureFromSurface(renderer_, argb);
      SDL_FreeSurface(argb);
    }
  } else {
    a.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  }
  if (a.texture) {
    SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(a.texture, SDL_ScaleModeLinear);
  } else {
    Log::Warning("Art: cannot make a texture: {}", SDL_GetError());
  }
  return a;
}

const ArtLibrary::Art& ArtLibrary::Placeholder() {
  if (placeholder_.texture) return placeholder_;
  // Magenta with a dark frame and cross: plainly not finished art.
  constexpr int n = 32;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return placeholder_;
  SDL_LockSurface(s);
  for (int y = 0; y < n; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < n; ++x) {
      const bool frame = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
      const bool cross = std::abs(x - y) <= 1 || std::abs(x + y - (n - 1)) <= 1;
      row[x] = frame || cross ? 0xFF400040u : 0xFFFF00FFu;
    }
  }
  SDL_UnlockSurface(s);
  placeholder_ = MakeTexture(s, false);
  placeholder_.opaque = true;
  SDL_FreeSurface(s);
  return placeholder_;
}

const ArtLibrary::Art& ArtLibrary::Get(std::string_view name, float w, float h) {
  Entry& e = Load(name, true);
  if (e.broken) return Placeholder();

  // The size SDL2_image produces for a w x h request: the art fitted inside, aspect kept.
  const float fitW = std::min(w, h * e.aspect);
  const int wantW = Side(fitW);
  const int wantH = Side(wantW / e.aspect);
  if (std::abs(wantW - e.lastFitWidth) <= 1) {
    ++e.sameSizeStreak;
  } else {
    e.sameSizeStreak = 0;
    e.lastFitWidth = wantW;
  }

  Raster* exact = nullptr;
  Raster* covering = nullptr;  // the smallest raster at most twice as large
  for (Raster& r : e.rasters) {
    if (std::abs(r.art.width - wantW) <= 1) exact = &r;
    if (r.art.width >= wantW && r.art.width <= 2 * wantW + 2 &&
        (!covering || r.art.width < covering->art.width))
      covering = &r;
  }
  Raster* use = exact;
  // A size that keeps changing (a pop, the camera's glide) is scaled from the covering raster;
  // one that holds still for a few frames gets its own, so it draws pixel for pixel.
  if (!use && covering && e.sameSizeStreak < 3) use = covering;
  if (!use) {
    Art art;
    if (!Rasterise(e, wantW, wantH + 1, art)) return Placeholder();
    if (static_cast<int>(e.rasters.size()) >= kMaxRastersPerName) {
      auto oldest = std::min_element(
          e.rasters.begin(), e.rasters.end(),
          [](const Raster& a, const Raster& b) { return a.lastUsed < b.lastUsed; });
      FreeArt(oldest->art);
      e.rasters.erase(oldest);
    }
    e.rasters.push_back({art, frame_});
    use = &e.rasters.back();
  }
  use->lastUsed = frame_;
  return use->art;
}

bool ArtLibrary::Has(std::string_view name) { return !Load(name, false).broken; }

const ArtLibrary::Art& ArtLibrary::Dot(int px) {
  px = std::clamp(px, 1, kMaxDot);
  Art& a = dots_[px];
  if (a.texture) return a;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, px, px, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return a;
  SDL_LockSurface(s);
  const float r = px * 0.5f;
  for (int y = 0; y < px; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < px; ++x) {
      const float dx = (x + 0.5f - r) / r, dy = (y + 0.5f - r) / r;
      const float d = std::sqrt(dx * dx + dy * dy);
      // A bright core that fades to the rim.
      const float alpha = px <= 2 ? 1.0f : std::clamp(1.0f - d * d, 0.0f, 1.0f);
      row[x] = (static_cast<uint32_t>(alpha * 255.0f + 0.5f) << 24) | 0x00FFFFFFu;
    }
  }
  SDL_UnlockSurface(s);
  a = MakeTexture(s, false);
  SDL_FreeSurface(s);
  return a;
}

const ArtLibrary::Art& ArtLibrary::Disc(int radius) {
  radius = std::clamp(radius, 1, kMaxDisc);
  Art& a = discs_[radius];
  if (a.texture) return a;
  const int n = radius * 2;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return a;
  SDL_LockSurface(s);
  for (int y = 0; y < n; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < n; ++x) {
      const float dx = x + 0.5f - radius, dy = y + 0.5f - radius;
      const float cover = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
      row[x] = (static_cast<uint32_t>(cover * 255.0f + 0.5f) << 24) | 0x00FFFFFFu;
    }
  }
  SDL_UnlockSurface(s);
  a = MakeTexture(s, false);
  SDL_FreeSurface(s);
  return a;
}

void ArtLibrary::EndFrame() {
  ++frame_;
  if (frame_ % 120 != 0) return;
  for (auto& [name, e] : entries_) {
    if (e.rasters.size() <= 1) continue;
    for (size_t i = e.rasters.size(); i-- > 0;) {
      if (e.rasters.size() > 1 && frame_ - e.rasters[i].lastUsed > kIdleFrames) {
        FreeArt(e.rasters[i].art);
        e.rasters.erase(e.rasters.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}
