// The software-rendered frames of the real game: the start menu and a seeded run show their key
// elements where they belong. Pixels are checked by region and colour, not against images.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <string>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"
#include "platform/sdl/art_library.h"
#include "platform/sdl/desktop_app.h"
#include "platform/sdl/png_file.h"
#include "platform/sdl/software_frame.h"
#include "tests/support/game_fixture.h"

namespace {

constexpr int kW = 1280, kH = 720;

float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// Share of the pixels of a reference-screen rect for which `pred` holds (sampled every 4 px).
float Share(const SoftwareFrame& f, UiRect::Rect r, const std::function<bool(Color)>& pred) {
  const ScreenMapping m = ScreenMapping::Letterbox(kW, kH);
  const SDL_FPoint a = m.ToPixels(r.min), b = m.ToPixels(r.max);
  int hits = 0, total = 0;
  for (int y = static_cast<int>(b.y); y < static_cast<int>(a.y); y += 4)
    for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); x += 4, ++total)
      if (pred(f.PixelAt(x, y))) ++hits;
  return total ? static_cast<float>(hits) / total : 0;
}

// Pixels differing between two frames within a reference rect.
float Changed(const SoftwareFrame& a, const SoftwareFrame& b, UiRect::Rect r) {
  const ScreenMapping m = ScreenMapping::Letterbox(kW, kH);
  const SDL_FPoint p = m.ToPixels(r.min), q = m.ToPixels(r.max);
  int changed = 0, total = 0;
  for (int y = static_cast<int>(q.y); y < static_cast<int>(p.y); y += 2) {
    for (int x = static_cast<int>(p.x); x < static_cast<int>(q.x); x += 2, ++total) {
      const Color u = a.PixelAt(x, y), v = b.PixelAt(x, y);
      if (std::abs(u.r - v.r) + std::abs(u.g - v.g) + std::abs(u.b - v.b) > 0.15f) ++changed;
    }
  }
  return total ? static_cast<float>(changed) / total : 0;
}

float Spread(const SoftwareFrame& f) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = 0; y < kH; y += 8)
    for (int x = 0; x < kW; x += 8, ++n) {
      const double l = Luma(f.PixelAt(x, y));
      sum += l;
      sq += l * l;
    }
  const double mean = sum / n;
  return static_cast<float>(std::sqrt(std::max(0.0, sq / n - mean * mean)));
}

UiRect::Rect RectOfObject(const std::string& name) {
  SceneObject* o = Scene::FindByName(name, false);
  EXPECT_NE(o, nullptr) << name;
  return o ? UiRect::RectOf(*o) : UiRect::Rect{};
}

// Where a sprite lands on the reference screen.
UiRect::Rect ScreenRectOf(const SpriteView& s) {
  const Camera* cam = Camera::Main();
  const SpriteView::Rect w = s.WorldBounds();
  const Vec2 a = cam->WorldToScreen(Vec3{w.min.x, w.min.y, 0});
  const Vec2 b = cam->WorldToScreen(Vec3{w.max.x, w.max.y, 0});
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

bool IsSky1(Color c) {  // wave 1: a light blue morning sky
  return c.b > 0.8f && c.b > c.r + 0.15f && c.g > 0.6f;
}
bool IsYellow(Color c) { return c.r > 0.85f && c.g > 0.75f && c.b < 0.35f; }
bool IsSoil(Color c) { return c.r > c.g && c.g > c.b && c.r < 0.65f && c.r > 0.2f; }
bool IsWhite(Color c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; }

class ScreenshotTest : public GameSceneTest {};

TEST_F(ScreenshotTest, StartMenuShowsTheSkyTitleAndPlayButton) {
  // The scene is drawn once the start-ups of what it made at its own start-up have run.
  ASSERT_TRUE(Engine::RunUntil([] { return !Engine::SceneStarting(); }, 5, kGameDt));
  SoftwareFrame f(kW, kH);
  ASSERT_TRUE(f.Ok()) << f.Error();
  f.Render();
  EXPECT_GT(Spread(f), 0.05f) << "the frame is blank";
  EXPECT_EQ(f.Renderer().Art().MissingNames().size(), 0u);

  // The close-up menu view: the wave-1 sky along the top between the peaks, the soil along
  // the bottom under the character.
  EXPECT_GT(Share(f, {{260, 1010}, {700, 1080}}, IsSky1), 0.8f);
  EXPECT_GT(Share(f, {{0, 0}, {1920, 60}}, IsSoil), 0.6f);
  EXPECT_GT(Share(f, RectOfObject("Title"), IsYellow), 0.1f) << "no yellow title text";
  // The Play button is an orange raised panel.
  EXPECT_GT(Share(f, RectOfObject("PlayButton"),
                  [](Color c) { return c.r > 0.85f && c.g > 0.4f && c.g < 0.7f && c.b < 0.3f; }),
            0.4f);
}

TEST_F(ScreenshotTest, RunInProgressShowsGroundCharacterAndHud) {
  ASSERT_TRUE(Press("PlayButton"));
  RunSeconds(2.5f);  // past the camera's glide to the play view
  ASSERT_EQ(Gm().State, GameState::Playing);
  ASSERT_NE(CurrentPlayer(), nullptr);

  SoftwareFrame f(kW, kH);
  ASSERT_TRUE(f.Ok()) << f.Error();
  f.Render();
  EXPECT_GT(Spread(f), 0.05f);
  // The sky fills the top of the view behind the HUD, the ground band the bottom.
  EXPECT_GT(Share(f, {{700, 780}, {1200, 880}}, IsSky1), 0.7f);
  EXPECT_GT(Share(f, {{0, 0}, {1920, 90}}, IsSoil), 0.6f) << "no ground band at the bottom";
  // HUD: the wave number in yellow at the top, the gem count in white at the top left.
  EXPECT_GT(Share(f, RectOfObject("WaveText"), IsYellow), 0.05f);
  EXPECT_GT(Share(f, RectOfObject("GemsText"), IsWhite), 0.03f);

  // The character is drawn where its sprite is: hiding it changes those pixels.
  auto* sprite = CurrentPlayer()->GetComponent<SpriteView>();
  ASSERT_NE(sprite, nullptr);
  const UiRect::Rect at = ScreenRectOf(*sprite);
  EXPECT_LT(at.max.y, 360) << "the character should stand on the ground, low on the screen";
  sprite->SetEnabled(false);
  SoftwareFrame without(kW, kH);
  without.Render();
  sprite->SetEnabled(true);
  EXPECT_GT(Changed(f, without, at), 0.1f);  // the figure fills part of its box
}

// A recording being watched is marked as one and shows no buttons: none of them would act.
TEST_F(ScreenshotTest, AWatchedRunShowsItsCaptionAndNoControls) {
  ASSERT_TRUE(Press("PlayButton"));
  RunSeconds(2.5f);
  ASSERT_EQ(Gm().State, GameState::Playing);
  SoftwareFrame live(kW, kH), watched(kW, kH);
  ASSERT_TRUE(live.Ok() && watched.Ok());
  live.Render();
  watched.Renderer().Ui().hideControls = true;
  watched.Renderer().Ui().caption = "REPLAY \u00b7 BEST RUN 01:23 \u00b7 24 Dec 2025";
  watched.Render();

  for (const char* button : {"PauseButton", "SpeedButton", "ShieldButton"}) {
    SCOPED_TRACE(button);
    EXPECT_GT(Changed(live, watched, RectOfObject(button)), 0.3f) << "still drawn";
  }
  // The HUD's figures stay; the caption sits in a dark strip at the bottom, in white.
  EXPECT_LT(Changed(live, watched, RectOfObject("GemsText")), 0.02f);
  const UiRect::Rect strip{{560, 40}, {1360, 100}};
  EXPECT_GT(Share(watched, strip, IsWhite), 0.05f);
  EXPECT_GT(Share(watched, strip, [](Color c) { return Luma(c) < 0.15f; }), 0.4f);
  EXPECT_LT(Share(live, strip, IsWhite), 0.01f);
}

TEST_F(ScreenshotTest, HeadlessScreenshotWritesAPng) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "rockfall_screenshot_test.png").string();
  std::filesystem::remove(path);
  DesktopOptions options;
  options.screenshot = path;
  options.width = 640;
  options.height = 360;
  ASSERT_EQ(RunHeadlessWithScreenshot(options, 3), 0);
  SDL_Surface* png = IMG_Load(path.c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  EXPECT_EQ(png->w, 640);
  EXPECT_EQ(png->h, 360);
  SDL_FreeSurface(png);
  std::filesystem::remove(path);

  // No frame to draw is refused rather than writing an empty picture.
  EXPECT_NE(RunHeadlessWithScreenshot(options, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Nor is a frame that is not drawn: the scene loaded before it is still starting up (the
  // character its start-up spawned waits for its own).
  ASSERT_TRUE(Scenes::Load("demo"));
  EXPECT_NE(RunHeadlessWithScreenshot(options, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A screenshot is a data file like any other: it never writes through a link (refused, naming
// it; what it points at stays), makes the folder a player names, and F12's never replaces an
// earlier one.
TEST(PngFileTest, NeverThroughALinkAndNeverOverAnEarlierShot) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("rf-png-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "target.txt") << "keep"; }
  fs::create_symlink(dir / "target.txt", dir / "shot.png");
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  std::string error;

  EXPECT_FALSE(WritePng(s, (dir / "shot.png").string(), error));
  EXPECT_NE(error.find((dir / "shot.png").string()), std::string::npos) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "shot.png"));
  EXPECT_EQ(fs::file_size(dir / "target.txt"), 4u);
  EXPECT_TRUE(WritePng(s, (dir / "new" / "folder" / "shot.png").string(), error)) << error;

  const std::string first = WriteNewPng(s, (dir / "shots").string(), "rockfall-1", error);
  const std::string second = WriteNewPng(s, (dir / "shots").string(), "rockfall-1", error);
  EXPECT_EQ(first, (dir / "shots" / "rockfall-1.png").string());
  EXPECT_EQ(second, (dir / "shots" / "rockfall-1-2.png").string());
  SDL_Surface* back = IMG_Load(second.c_str());
  ASSERT_NE(back, nullptr) << IMG_GetError();
  EXPECT_EQ(back->w, 4);
  SDL_FreeSurface(back);
  SDL_FreeSurface(s);
  fs::remove_all(dir);
}

// Every picture the content registers has art that rasterises, so no placeholder shows.
TEST(ArtTest, EveryRegisteredPictureHasArt) {
  RegisterContent();
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(r, nullptr);
  {
    ArtLibrary art(r, Assets::Root() + "/art");
    for (const Picture* p : Pictures::All())
      EXPECT_TRUE(art.Has(p->name)) << "assets/art/" << p->name << ".svg is missing or broken";
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

// A prewarmed size is ready when it is first drawn: no rasterising on the drawing thread.
TEST(ArtTest, PrewarmedRastersAreDrawnWithoutRasterising) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(r, nullptr);
  {
    ArtLibrary art(r, Assets::Root() + "/art");
    art.Prewarm({{"bg_level_2", 700, 400}, {"gem_red", 55, 55}});
    art.FinishPrewarm();
    const int64_t before = art.RasterCount();
    for (int frame = 0; frame < 5; ++frame) {  // a size that holds still wants its own raster
      EXPECT_EQ(art.Get("bg_level_2", 700, 400).width, 700);
      EXPECT_EQ(art.Get("gem_red", 55, 55).width, 55);
      art.EndFrame();
    }
    EXPECT_EQ(art.RasterCount(), before);
    // A glide (a new size each frame, asked for several times in it: the dry walk and the
    // drawing, a picture drawn more than once) is scaled from the covering raster; the size it
    // settles on, held for a few frames, is rasterised once.
    for (int frame = 0; frame < 8; ++frame) {
      for (int ask = 0; ask < 4; ++ask) art.Get("bg_level_2", 690.f - 10.f * frame, 400);
      art.EndFrame();
    }
    EXPECT_EQ(art.RasterCount(), before);
    for (int frame = 0; frame < 5; ++frame) {
      for (int ask = 0; ask < 2; ++ask) art.Get("gem_red", 90, 90);
      art.EndFrame();
    }
    EXPECT_EQ(art.RasterCount(), before + 1);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

// The start menu's large art (the close-up backdrop and ground) is rasterised ahead, while the
// boot screen shows, at the sizes the menu's first frame draws it.
TEST_F(ScreenshotTest, TheStartMenusLargeArtIsReadyBeforeItsFirstFrame) {
  SoftwareFrame f(kW, kH);
  ASSERT_TRUE(f.Ok()) << f.Error();
  f.Renderer().prewarm = true;
  f.Renderer().StartPrewarm();
  f.Renderer().Art().FinishPrewarm();
  f.Render();
  // What is left to the drawing thread are small pieces (the character, a few icons).
  EXPECT_LT(f.Renderer().Art().DrawThreadRasterBytes(), 1 << 20);
}

struct ArtFixture {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  std::unique_ptr<ArtLibrary> art = std::make_unique<ArtLibrary>(r, Assets::Root() + "/art");
  ~ArtFixture() {
    art.reset();
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
  }
  // Draws each (name, w, h) once per frame for `frames` frames.
  void Draw(std::initializer_list<std::tuple<const char*, float, float>> draws, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      for (const auto& [name, w, h] : draws) art->Get(name, w, h);
      art->EndFrame();
    }
  }
};

TEST(ArtTest, TheCacheKeepsToItsBudgetFreeingTheLeastRecentlyDrawn) {
  ArtFixture a;
  const int64_t raster = 700 * 401 * 4;  // a backdrop at 700 x 400
  a.art->SetBudget(3 * raster);
  a.Draw({{"bg_level_1", 700, 400}}, 5);
  a.Draw({{"bg_level_2", 700, 400}}, 5);
  a.Draw({{"bg_level_3", 700, 400}, {"bg_level_4", 700, 400}}, 5);
  EXPECT_LE(a.art->Bytes(), 3 * raster);
  // The two drawn last are still there; the first one drawn went first.
  const int64_t before = a.art->RasterCount();
  a.Draw({{"bg_level_3", 700, 400}, {"bg_level_4", 700, 400}});
  EXPECT_EQ(a.art->RasterCount(), before);
  a.Draw({{"bg_level_1", 700, 400}}, 5);
  EXPECT_EQ(a.art->RasterCount(), before + 1);
  EXPECT_LE(a.art->Bytes(), 3 * raster + raster);  // over until the frame ends, then evicted
}

TEST(ArtTest, LargeArtIsCappedInAreaAndAGlideEasingOutMakesNoRasters) {
  ArtFixture a;
  const ArtLibrary::Art& huge = a.art->Get("focus_overlay", 5000, 5000);
  EXPECT_LE(int64_t{huge.width} * huge.height, ArtLibrary::kMaxPixels + huge.width);

  a.Draw({{"bg_level_2", 1400, 800}}, 5);
  const int64_t made = a.art->RasterCount();
  // The camera's glide to the play view, easing out onto the size just drawn: it creeps the
  // last pixels at well under one a frame.
  for (float w = 1460; w > 1400; w -= 0.4f) a.Draw({{"bg_level_2", w, w * 8 / 14}});
  a.Draw({{"bg_level_2", 1400, 800}}, 30);
  EXPECT_EQ(a.art->RasterCount(), made);
  // A new size that stays put still gets its own raster.
  a.Draw({{"bg_level_2", 1200, 1200 * 8 / 14}}, 30);
  EXPECT_EQ(a.art->RasterCount(), made + 1);
}

// Idle rasters are freed, but a picture keeps the one it was last drawn with and what was
// prewarmed for it: the next wave's backdrop, or the play view's after a run.
TEST(ArtTest, AgingKeepsEachPicturesLastRasterAndItsPrewarmedOnes) {
  ArtFixture a;
  a.art->Prewarm({{"bg_level_3", 700, 400}});
  a.art->FinishPrewarm();
  a.Draw({{"bg_level_2", 700, 400}}, 5);
  a.Draw({{"bg_level_2", 500, 500 * 8 / 14}}, 25);  // a second size held: its own raster
  a.Draw({{"gem_red", 55, 55}}, 1300);              // long after
  const int64_t made = a.art->RasterCount();
  a.Draw({{"bg_level_3", 700, 400}, {"bg_level_2", 500, 500 * 8 / 14}});
  EXPECT_EQ(a.art->RasterCount(), made);
  a.Draw({{"bg_level_2", 700, 400}}, 5);
  EXPECT_EQ(a.art->RasterCount(), made + 1) << "the idle first size was freed";
}

TEST(ArtTest, MissingArtDrawsAPlaceholderAndWarnsOncePerName) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(r, nullptr);
  {
    LogCapture log;
    ArtLibrary art(r, (std::filesystem::temp_directory_path() / "rockfall-no-art").string());
    const ArtLibrary::Art& a = art.Get("no_such_picture", 32, 32);
    EXPECT_NE(a.texture, nullptr);
    art.Get("no_such_picture", 80, 80);
    art.Get("another_missing", 10, 10);
    EXPECT_FALSE(art.Has("no_such_picture"));
    int warnings = 0;
    for (const auto& line : log.Lines())
      if (line.level == LogLevel::Warning) ++warnings;
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(art.MissingNames().size(), 2u);

    // Drawn, the placeholder is plainly magenta.
    SDL_RenderCopy(r, art.Get("no_such_picture", 32, 32).texture, nullptr, nullptr);
    SDL_RenderFlush(r);
    const auto* row = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(target->pixels) + 3 * target->pitch);
    EXPECT_EQ(row[8] & 0xFFFFFFu, 0xFF00FFu);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

// Tests run the game on the dummy driver; SDL would still put a box on the desktop's display
// (a refused recording, a second game on one data directory) and wait there for a click.
TEST(ErrorBoxTest, NoBoxIsPutUpOnTheDummyOrOffscreenDriver) {
  const char* before = SDL_getenv("SDL_VIDEODRIVER");
  const std::string kept = before ? before : "";
  for (const char* driver : {"dummy", "offscreen"}) {
    SDL_setenv("SDL_VIDEODRIVER", driver, 1);
    LogCapture log;
    ShowErrorBox("Rockfall cannot show the best run", "The replay x cannot be played");
    EXPECT_TRUE(log.ContainsSubstring(std::string("no message box (the ") + driver +
                                      " video driver shows none)"))
        << driver;
  }
  if (before)
    SDL_setenv("SDL_VIDEODRIVER", kept.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
