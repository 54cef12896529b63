#include "platform/sdl/art_library.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "platform/sdl/draw_calls.h"

namespace {

constexpr int kMaxRastersPerName = 4;
// Art smaller than this many pixels may be drawn scaled rather than rasterised anew.
constexpr int kChurnArea = 256 * 256;
// A raster unused for this many frames is freed (the menu's close-up sizes after the glide).
constexpr int64_t kIdleFrames = 600;
// Frames a large picture's draw size holds still before it gets a raster of its own.
constexpr int kLargeHoldFrames = 20;
constexpr int kMaxDot = 96;

int Side(float v) { return std::clamp(static_cast<int>(std::lround(v)), 1, ArtLibrary::kMaxSide); }

int64_t ArtBytes(const ArtLibrary::Art& a) {
  int64_t n = a.texture ? int64_t{a.width} * a.height * 4 : 0;
  if (a.pixels) n += int64_t{a.pixels->pitch} * a.pixels->h;
  return n;
}

// The art's own width / height from the root element (width and height, else the viewBox),
// so rasters can be asked for at exactly the size they are drawn; 0 when it does not say.
float IntrinsicAspect(const std::string& svg) {
  const size_t start = svg.find("<svg");
  if (start == std::string::npos) return 0;
  const size_t end = svg.find('>', start);
  const std::string root = svg.substr(start, end == std::string::npos ? 512 : end - start);
  const auto number = [&](const char* attr) {
    const size_t at = root.find(attr);
    return at == std::string::npos ? 0.0f
                                   : std::strtof(root.c_str() + at + std::strlen(attr), nullptr);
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
}

ArtLibrary::~ArtLibrary() {
  StopPrewarm();
  for (auto& [name, e] : entries_)
    for (Raster& r : e.rasters) FreeArt(r.art);
  for (auto& [key, t] : turned_) FreeArt(t.art);
  for (Art& a : dots_) FreeArt(a);
  FreeArt(placeholder_);
}

void ArtLibrary::FreeArt(Art& a) {
  bytes_ -= ArtBytes(a);
  if (a.texture) draw_calls::DestroyTexture(a.texture);
  if (a.pixels) SDL_FreeSurface(a.pixels);
  a = Art{};
}

ArtLibrary::Entry& ArtLibrary::Load(std::string_view name, bool warnIfMissing) {
  auto it = entries_.find(name);
  if (it == entries_.end()) it = entries_.emplace(std::string(name), Entry{}).first;
  Entry& e = it->second;
  if (e.loaded) return e;
  e.loaded = true;
  const std::string path = artDir_ + "/" + std::string(name) + ".svg";
  std::string error;
  const Assets::ReadStatus read = Assets::ReadFile(path, e.svg, error);
  if (read == Assets::ReadStatus::Failed)
    Log::Error("Art: {}: {}; drawing a placeholder for picture '{}'", path, error, name);
  if (e.svg.empty()) {
    e.broken = true;
    if (warnIfMissing) {
      if (read != Assets::ReadStatus::Failed)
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
  e.rasters.push_back({probe, frame_, /*probe=*/true});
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

void ArtLibrary::Adopt(Entry& e, SDL_Surface* surface) {
  ++rasterCount_;
  // A raster of that size may have been made meanwhile.
  for (const Raster& r : e.rasters)
    if (r.art.width == surface->w && r.art.height == surface->h) return;
  Art art = MakeTexture(surface, true);
  if (!art.texture) return;
  if (static_cast<int>(e.rasters.size()) >= kMaxRastersPerName) {
    auto oldest =
        std::min_element(e.rasters.begin(), e.rasters.end(),
                         [](const Raster& a, const Raster& b) { return a.lastUsed < b.lastUsed; });
    FreeArt(oldest->art);
    e.rasters.erase(oldest);
  }
  e.rasters.push_back({art, frame_, /*probe=*/false, /*waiting=*/true});
}

void ArtLibrary::FitSize(const Entry& e, float w, float h, int& outW, int& outH) {
  const float fitW = std::min(w, h * e.aspect);
  outW = Side(fitW);
  if (static_cast<double>(outW) * (outW / e.aspect) > static_cast<double>(kMaxPixels))
    outW = Side(static_cast<float>(std::sqrt(static_cast<double>(kMaxPixels) * e.aspect)));
  outH = Side(outW / e.aspect);
}

void ArtLibrary::StopPrewarm() {
  stopPrewarm_ = true;
  if (prewarm_.joinable()) prewarm_.join();
  stopPrewarm_ = false;
  queuedPrewarm_.clear();
  std::lock_guard<std::mutex> lock(prewarmMutex_);
  for (Prewarmed& p : prewarmed_) SDL_FreeSurface(p.surface);
  prewarmed_.clear();
}

SDL_Surface* ArtLibrary::Rasterise(const PrewarmJob& job) {
  SDL_RWops* rw = SDL_RWFromConstMem(job.svg.data(), static_cast<int>(job.svg.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, job.w, job.h);
  SDL_RWclose(rw);
  return s;
}

void ArtLibrary::Prewarm(std::vector<Request> requests) {
  StopPrewarm();
  // The files are read here; the worker only rasterises copies of their text.
  std::vector<PrewarmJob> jobs;
  for (const Request& r : requests) {
    Entry& e = Load(r.name, true);
    if (e.broken || (!e.rasters.empty() && e.rasters.front().art.solid)) continue;
    int w = 0, h = 0;
    FitSize(e, r.w, r.h, w, h);
    bool have = false;
    for (const Raster& ras : e.rasters) have = have || std::abs(ras.art.width - w) <= 1;
    if (!have) jobs.push_back({r.name, e.svg, w, h + 1});
  }
  if (jobs.empty()) return;
  if constexpr (!MainThread::kWorkerThreads) {
    queuedPrewarm_ = std::move(jobs);
    return;
  }
  prewarm_ = std::thread([this, jobs = std::move(jobs)] {
    for (const PrewarmJob& j : jobs) {
      if (stopPrewarm_) return;
      SDL_Surface* s = Rasterise(j);
      if (!s) continue;
      std::lock_guard<std::mutex> lock(prewarmMutex_);
      prewarmed_.push_back({j.name, s});
    }
  });
}

void ArtLibrary::RunQueuedPrewarm(double budgetSeconds) {
  const Uint64 start = SDL_GetPerformanceCounter();
  const auto budget = static_cast<Uint64>(budgetSeconds * SDL_GetPerformanceFrequency());
  size_t done = 0;
  while (done < queuedPrewarm_.size() && SDL_GetPerformanceCounter() - start <= budget) {
    const PrewarmJob& j = queuedPrewarm_[done++];
    if (SDL_Surface* s = Rasterise(j)) prewarmed_.push_back({j.name, s});
  }
  queuedPrewarm_.erase(queuedPrewarm_.begin(), queuedPrewarm_.begin() + static_cast<long>(done));
}

void ArtLibrary::FinishPrewarm() {
  if (prewarm_.joinable()) prewarm_.join();
  RunQueuedPrewarm(1e9);
  TakePrewarmed();
}

void ArtLibrary::TakePrewarmed() {
  // A slice that leaves most of a 60 Hz frame to the game.
  if (!queuedPrewarm_.empty()) RunQueuedPrewarm(0.004);
  std::vector<Prewarmed> done;
  {
    std::lock_guard<std::mutex> lock(prewarmMutex_);
    if (prewarmed_.empty()) return;
    done.swap(prewarmed_);
  }
  for (Prewarmed& p : done) {
    auto it = entries_.find(p.name);
    if (it != entries_.end() && p.surface->w > 0 && p.surface->h > 0) Adopt(it->second, p.surface);
    SDL_FreeSurface(p.surface);
  }
}

ArtLibrary::Art ArtLibrary::MakeTexture(SDL_Surface* surface, bool analyse) {
  Art a;
  a.id = nextId_++;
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
      // The outermost pixels are only partly covered at most sizes; they do not count against
      // opacity (a copy without blending keeps their colour, which is right).
      bool opaque = true, solid = true;
      int runStart = -1, bestStart = 0, bestEnd = 0;  // the longest run of opaque rows
      for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(row0 + y * argb->pitch);
        const bool edgeRow = y == 0 || y == argb->h - 1;
        bool rowOpaque = true;
        for (int x = 1; x + 1 < argb->w; ++x) {
          const uint32_t p = row[x];
          if ((p >> 24) != 0xFF) rowOpaque = false;
          if (!edgeRow && (p | 0xFF000000u) != (first | 0xFF000000u)) solid = false;
        }
        if (!rowOpaque && !edgeRow) opaque = false;
        if (rowOpaque && runStart < 0) runStart = y;
        if ((!rowOpaque || y == argb->h - 1) && runStart >= 0) {
          const int end = rowOpaque ? y + 1 : y;
          if (end - runStart > bestEnd - bestStart) {
            bestStart = runStart;
            bestEnd = end;
          }
          runStart = -1;
        }
      }
      a.opaqueTop = bestStart;
      a.opaqueBottom = bestEnd;
      SDL_UnlockSurface(argb);
      a.opaque = opaque;
      a.solid = solid;
      a.solidColor = {static_cast<Uint8>(first >> 16), static_cast<Uint8>(first >> 8),
                      static_cast<Uint8>(first), static_cast<Uint8>(first >> 24)};
      a.texture = SDL_CreateTextureFromSurface(renderer_, argb);
      if (argb->w <= kMaxTurnedSide && argb->h <= kMaxTurnedSide)
        a.pixels = argb;
      else
        SDL_FreeSurface(argb);
    }
  } else {
    a.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  }
  if (a.texture) {
    SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(a.texture, SDL_ScaleModeLinear);
    bytes_ += ArtBytes(a);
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
  if (placeholder_.texture) SDL_SetTextureScaleMode(placeholder_.texture, SDL_ScaleModeNearest);
  SDL_FreeSurface(s);
  return placeholder_;
}

const ArtLibrary::Art& ArtLibrary::Get(std::string_view name, float w, float h) {
  Entry& e = Load(name, true);
  if (e.broken) return Placeholder();

  // Art of one colour (a flash) looks the same at any size: its probe serves every draw.
  if (!e.rasters.empty() && e.rasters.front().art.solid) {
    e.rasters.front().lastUsed = frame_;
    return e.rasters.front().art;
  }
  int wantW = 0, wantH = 0;
  FitSize(e, w, h, wantW, wantH);
  // Frames, not calls: a frame asks more than once (the dry walk, then the drawing), and a
  // glide's size would seem to hold still after a frame or two.
  if (std::abs(wantW - e.lastFitWidth) > 1) {
    e.sameSizeStreak = 0;
    e.lastFitWidth = wantW;
    e.lastFitFrame = frame_;
  } else if (e.lastFitFrame != frame_) {
    ++e.sameSizeStreak;
    e.lastFitFrame = frame_;
  }

  const bool large = wantW * wantH >= kChurnArea;
  Raster* exact = nullptr;
  Raster* covering = nullptr;  // the smallest raster at most twice as large
  Raster* near = nullptr;      // large art: the largest raster a little smaller
  for (Raster& r : e.rasters) {
    if (std::abs(r.art.width - wantW) <= 1) exact = &r;
    if (r.art.width >= wantW && r.art.width <= 2 * wantW + 2 &&
        (!covering || r.art.width < covering->art.width))
      covering = &r;
    if (large && r.art.width < wantW && r.art.width * 8 >= wantW * 7 &&
        (!near || r.art.width > near->art.width))
      near = &r;
  }
  // Scaled up by at most 8/7 looks as sharp as scaled down by two; the closer one serves.
  if (near && (!covering || covering->art.width * near->art.width > 2 * wantW * wantW))
    covering = near;
  Raster* use = exact;
  // A size that keeps changing (a pop, the camera's glide) is scaled from the covering raster;
  // one that holds still for a few frames gets its own, so it draws pixel for pixel. Small art
  // that keeps turning up at new sizes (effects popping at random scales) stops getting exact
  // rasters: copying it scaled costs less than rasterising it again and again. Large art waits
  // longer: a glide easing out creeps by under a pixel a frame, and each raster of a backdrop
  // stalls a frame and holds megabytes.
  const bool churning = e.made >= kMaxRastersPerName && !large;
  const int hold = large ? kLargeHoldFrames : 3;
  if (!use && covering && (e.sameSizeStreak < hold || churning)) use = covering;
  if (!use) {
    Art art;
    // Headroom for a churning picture, so that the next sizes fit under this raster.
    const int rw = churning ? Side(wantW * 1.3f) : wantW;
    const int rh = churning ? Side(rw / e.aspect) : wantH;
    if (!Rasterise(e, rw, rh + 1, art)) return Placeholder();
    ++e.made;
    drawThreadBytes_ += int64_t{art.width} * art.height * 4;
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
  use->waiting = false;
  return use->art;
}

bool ArtLibrary::Has(std::string_view name) { return !Load(name, false).broken; }

const ArtLibrary::Art* ArtLibrary::Turned(const Art& art, float degrees, bool mirror) {
  if (!art.pixels) return nullptr;
  const int steps = static_cast<int>(std::lround(360.0f / kTurnStep));
  int step = static_cast<int>(std::lround(degrees / kTurnStep)) % steps;
  if (step < 0) step += steps;
  const int64_t key = (art.id << 10) | (static_cast<int64_t>(step) << 1) | (mirror ? 1 : 0);
  auto it = turned_.find(key);
  if (it != turned_.end()) {
    it->second.lastUsed = frame_;
    return &it->second.art;
  }
  // Inverse mapping with bilinear sampling of premultiplied colour, so edges stay clean.
  const SDL_Surface* src = art.pixels;
  const float a = static_cast<float>(step) * kTurnStep * 3.14159265f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  const int w = static_cast<int>(std::ceil(std::abs(src->w * c) + std::abs(src->h * s)));
  const int h = static_cast<int>(std::ceil(std::abs(src->w * s) + std::abs(src->h * c)));
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  const auto* sp = static_cast<const uint8_t*>(src->pixels);
  const auto fetch = [&](int x, int y, float* px) {
    if (x < 0 || y < 0 || x >= src->w || y >= src->h) {
      px[0] = px[1] = px[2] = px[3] = 0;
      return;
    }
    if (mirror) x = src->w - 1 - x;
    const uint32_t p = reinterpret_cast<const uint32_t*>(sp + y * src->pitch)[x];
    const float al = (p >> 24) / 255.0f;
    px[0] = al;
    px[1] = ((p >> 16) & 0xFF) * al;
    px[2] = ((p >> 8) & 0xFF) * al;
    px[3] = (p & 0xFF) * al;
  };
  const float scx = src->w * 0.5f, scy = src->h * 0.5f, ocx = w * 0.5f, ocy = h * 0.5f;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < w; ++x) {
      // Turned clockwise on screen (rows grow downwards): sample the source turned back.
      const float dx = x + 0.5f - ocx, dy = y + 0.5f - ocy;
      const float sx = c * dx + s * dy + scx - 0.5f, sy = -s * dx + c * dy + scy - 0.5f;
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const float fx = sx - x0, fy = sy - y0;
      float p00[4], p10[4], p01[4], p11[4], v[4];
      fetch(x0, y0, p00);
      fetch(x0 + 1, y0, p10);
      fetch(x0, y0 + 1, p01);
      fetch(x0 + 1, y0 + 1, p11);
      for (int k = 0; k < 4; ++k)
        v[k] =
            (p00[k] * (1 - fx) + p10[k] * fx) * (1 - fy) + (p01[k] * (1 - fx) + p11[k] * fx) * fy;
      const float al = v[0];
      if (al <= 0.002f) {
        row[x] = 0;
        continue;
      }
      const auto ch = [&](float pre) {
        return static_cast<uint32_t>(std::clamp(pre / al, 0.0f, 255.0f) + 0.5f);
      };
      row[x] = static_cast<uint32_t>(std::min(al, 1.0f) * 255.0f + 0.5f) << 24 | ch(v[1]) << 16 |
               ch(v[2]) << 8 | ch(v[3]);
    }
  }
  TurnedArt t;
  t.art.id = nextId_++;
  t.art.width = w;
  t.art.height = h;
  t.art.texture = SDL_CreateTextureFromSurface(renderer_, out);
  SDL_FreeSurface(out);
  if (!t.art.texture) return nullptr;
  SDL_SetTextureBlendMode(t.art.texture, SDL_BLENDMODE_BLEND);
  bytes_ += ArtBytes(t.art);
  t.lastUsed = frame_;
  return &turned_.emplace(key, t).first->second.art;
}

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

void ArtLibrary::Evict(int64_t target) {
  // Least recently drawn first; nothing drawn in the frame now ending.
  struct Victim {
    int64_t lastUsed;
    Entry* entry;  // null: a turned copy
    int64_t key;   // the turned copy's key, or the raster's id
  };
  std::vector<Victim> victims;
  for (auto& [name, e] : entries_)
    for (const Raster& r : e.rasters)
      if (!r.probe && r.lastUsed < frame_) victims.push_back({r.lastUsed, &e, r.art.id});
  for (const auto& [key, t] : turned_)
    if (t.lastUsed < frame_) victims.push_back({t.lastUsed, nullptr, key});
  std::sort(victims.begin(), victims.end(),
            [](const Victim& a, const Victim& b) { return a.lastUsed < b.lastUsed; });
  for (const Victim& v : victims) {
    if (bytes_ <= target) break;
    if (!v.entry) {
      auto it = turned_.find(v.key);
      FreeArt(it->second.art);
      turned_.erase(it);
      continue;
    }
    auto& rs = v.entry->rasters;
    auto it = std::find_if(rs.begin(), rs.end(), [&](const Raster& r) { return r.art.id == v.key; });
    FreeArt(it->art);
    rs.erase(it);
  }
}

void ArtLibrary::EndFrame() {
  // Over budget, down to seven eighths of it, so the next few new rasters fit.
  if (bytes_ > budget_) Evict(budget_ / 8 * 7);
  ++frame_;
  TakePrewarmed();
  if (frame_ % 120 != 0) return;
  for (auto it = turned_.begin(); it != turned_.end();) {
    if (frame_ - it->second.lastUsed > 240) {
      FreeArt(it->second.art);
      it = turned_.erase(it);
    } else {
      ++it;
    }
  }
  // Each picture keeps the raster it was last drawn with (the next wave's backdrop, a gem after
  // a run without gems: rasterising them again stalls a frame), and what was prewarmed for it
  // and not drawn yet; the budget bounds the rest.
  for (auto& [name, e] : entries_) {
    const Raster* last = nullptr;
    for (const Raster& r : e.rasters)
      if (!r.probe && !r.waiting && (!last || r.lastUsed > last->lastUsed)) last = &r;
    for (size_t i = e.rasters.size(); i-- > 0;) {
      const Raster& r = e.rasters[i];
      if (r.probe || r.waiting || &r == last || frame_ - r.lastUsed <= kIdleFrames) continue;
      FreeArt(e.rasters[i].art);
      e.rasters.erase(e.rasters.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}
