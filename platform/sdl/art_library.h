// ArtLibrary: the textures the renderer draws pictures with. Each picture name maps to
// <art dir>/<name>.svg, rasterised by SDL2_image at the size it takes on screen and cached per
// size, so art stays sharp at any window size without re-rasterising every frame. A missing
// or broken SVG draws as a magenta placeholder and is logged once per name. The cache holds at
// most kBudgetBytes of pixels: past it, the rasters drawn longest ago are freed first.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class ArtLibrary {
 public:
  struct Art {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool opaque = false;  // every pixel fully opaque: may be drawn without blending
    bool solid = false;   // a single colour throughout: may be drawn as a filled rect
    // Rows [opaqueTop, opaqueBottom) are fully opaque (outermost columns aside), so a
    // pixel-for-pixel draw may copy them without blending; empty when none are.
    int opaqueTop = 0, opaqueBottom = 0;
    SDL_Color solidColor{255, 255, 255, 255};
    // Small rasters keep their pixels, so turned copies can be made of them (Turned).
    SDL_Surface* pixels = nullptr;
    int64_t id = 0;  // unique per raster
  };

  ArtLibrary(SDL_Renderer* renderer, std::string artDir);
  ~ArtLibrary();
  ArtLibrary(const ArtLibrary&) = delete;
  ArtLibrary& operator=(const ArtLibrary&) = delete;

  // The art of `name` for a draw of about w x h output pixels; never null (the placeholder
  // stands in for missing art). Valid until the next call.
  const Art& Get(std::string_view name, float w, float h);
  // Whether <name>.svg exists and rasterises (optional variants such as poses and trails);
  // no warning when it does not.
  bool Has(std::string_view name);
  // `art` turned clockwise by `degrees` (and mirrored first when `mirror`), resampled once per
  // step of kTurnStep degrees and kept while it is drawn: the software renderer then copies
  // turned sprites pixel for pixel instead of turning them at every draw. Null for art that
  // keeps no pixels.
  const Art* Turned(const Art& art, float degrees, bool mirror);
  static constexpr float kTurnStep = 3.0f;
  static constexpr int kMaxTurnedSide = 192;

  // A soft round dot `px` output pixels across, for particles without a picture.
  const Art& Dot(int px);

  // Rasterises these pictures at these sizes (output pixels) on a worker thread, so that the
  // first draw at a new size (the play view after the menu's close-up, the next wave's
  // backdrop) finds its raster ready instead of stalling a frame. Results are taken in by
  // Get and EndFrame on the calling thread; a later call replaces the pending requests. With no
  // worker threads (the browser) EndFrame rasterises them, a few milliseconds' worth a frame.
  struct Request {
    std::string name;
    float w, h;
  };
  void Prewarm(std::vector<Request> requests);
  // Waits until the prewarm worker is done and takes in its rasters (tests).
  void FinishPrewarm();

  // Ages the cache: rasters not drawn for a while are freed, and the least recently drawn ones
  // while the cache is over its budget.
  void EndFrame();

  const std::string& ArtDir() const { return artDir_; }
  // SVG rasterisations done so far (tests and the benchmark watch the cache work).
  int64_t RasterCount() const { return rasterCount_; }
  // Bytes of pixels the cache holds (textures and the pixels kept for turning).
  int64_t Bytes() const { return bytes_; }
  // Bytes of the rasters Get had to make itself, on the drawing thread, so far.
  int64_t DrawThreadRasterBytes() const { return drawThreadBytes_; }
  // The budget (tests use a small one).
  void SetBudget(int64_t bytes) { budget_ = bytes; }
  // Names whose SVG is missing or broken, in the order they were first asked for.
  const std::vector<std::string>& MissingNames() const { return missing_; }

  // Largest raster side and area; bigger draws are scaled up from the largest raster. The area
  // is a close-up backdrop's (2048 x 1171); a huge soft overlay needs no more.
  static constexpr int kMaxSide = 2048;
  static constexpr int64_t kMaxPixels = 2048 * 1200;
  // Room for every picture at a 1080p window's play size, the menu's close-up and the largest
  // overlay; a 4K window draws some of its art scaled instead.
  static constexpr int64_t kBudgetBytes = 96ll << 20;

 private:
  struct Raster {
    Art art;
    int64_t lastUsed = 0;
    bool probe = false;    // the small first raster: kept while the entry lives
    bool waiting = false;  // prewarmed, not drawn yet
  };
  struct Entry {
    bool loaded = false;  // file read (or found missing)
    bool broken = false;  // missing or not rasterisable
    std::string svg;
    float aspect = 0;  // width / height of the art, known after the first raster
    std::vector<Raster> rasters;
    int lastFitWidth = -1;  // for noticing a draw size that stays put
    int sameSizeStreak = 0;  // frames the size has held since it was first asked for
    int64_t lastFitFrame = -1;
    int made = 0;  // rasters made after the probe: many means it is drawn at ever new sizes
  };
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  struct Prewarmed {
    std::string name;
    SDL_Surface* surface;
  };
  struct PrewarmJob {
    std::string name, svg;
    int w, h;
  };
  static SDL_Surface* Rasterise(const PrewarmJob& job);
  void RunQueuedPrewarm(double budgetSeconds);
  Entry& Load(std::string_view name, bool warnIfMissing);
  void Adopt(Entry& e, SDL_Surface* surface);
  void TakePrewarmed();
  void StopPrewarm();
  bool Rasterise(Entry& e, int w, int h, Art& out);
  Art MakeTexture(SDL_Surface* surface, bool analyse);
  void FreeArt(Art& a);
  // The raster size SDL2_image makes for a w x h draw of the entry: the art fitted inside, its
  // aspect kept, within kMaxSide and kMaxPixels.
  static void FitSize(const Entry& e, float w, float h, int& outW, int& outH);
  void Evict(int64_t target);
  const Art& Placeholder();

  SDL_Renderer* renderer_;
  std::string artDir_;
  std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries_;
  struct TurnedArt {
    Art art;
    int64_t lastUsed = 0;
  };
  std::unordered_map<int64_t, TurnedArt> turned_;  // by raster id, step and mirror
  std::vector<Art> dots_;                          // by pixel size
  Art placeholder_;
  std::vector<std::string> missing_;
  int64_t frame_ = 0;
  int64_t rasterCount_ = 0;
  int64_t bytes_ = 0;
  int64_t drawThreadBytes_ = 0;
  int64_t budget_ = kBudgetBytes;
  std::thread prewarm_;
  std::atomic<bool> stopPrewarm_{false};
  std::mutex prewarmMutex_;
  std::vector<Prewarmed> prewarmed_;  // rasterised by the worker, not yet textures
  std::vector<PrewarmJob> queuedPrewarm_;  // with no worker thread: done a slice per frame
  int64_t nextId_ = 1;
};
