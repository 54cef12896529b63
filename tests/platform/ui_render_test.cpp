// What the renderer makes of the model, drawn by the software renderer into a small frame:
// fills, fade-group opacity, button states and badges, and the world's drawing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "engine/ui.h"
#include "platform/sdl/software_frame.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr int kW = 640, kH = 360;
constexpr Color kRed{1, 0, 0, 1};

bool IsRed(Color c) { return c.r > 0.8f && c.g < 0.2f && c.b < 0.2f; }
bool IsDark(Color c) { return c.r < 0.1f && c.g < 0.1f && c.b < 0.1f; }
float Brightness(Color c) { return c.r + c.g + c.b; }

class UiRenderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = &Make("Canvas");
    canvas->AddComponent<Canvas>();
  }
  // A plain panel (no picture) of `size` centred at `centre` on the reference screen.
  UiImage* Panel(Vec2 centre, Vec2 size, Color color, SceneObject* parent = nullptr) {
    SceneObject& o = (parent ? parent : canvas)->CreateChild("Panel");
    o.AddComponent<UiRect>()->Place({0, 0}, size, centre - size * 0.5f);
    auto* image = o.AddComponent<UiImage>();
    image->color = color;
    return image;
  }
  Color At(Vec2 reference) {
    if (!frame) {
      Frames(1);
      frame = std::make_unique<SoftwareFrame>(kW, kH);
      frame->Render();
    }
    return frame->PixelAtReference(reference);
  }

  // A blue button of 300 x 120 with a white mark on it.
  Button* MakeButton(const std::string& name, Vec2 centre, const char* shortcut) {
    UiImage* face = Panel(centre, {300, 120}, {0.2f, 0.4f, 0.9f, 1});
    SceneObject& o = face->Object();
    o.SetName(name);
    auto* b = o.AddComponent<Button>();
    b->targetImage = face;
    b->shortcut = shortcut;
    UiImage* mark = Panel({150, 60}, {60, 60}, {1, 1, 1, 1}, &o);  // something on the button
    mark->Object().GetComponent<UiRect>()->Place({0.5f, 0.5f}, {60, 60});
    return b;
  }
  // The brightest pixel about a button's top-right corner, where its badge sits.
  float BrightestNear(Vec2 corner) {
    float best = 0;
    for (float y = corner.y - 30; y <= corner.y + 10; y += 2)
      for (float x = corner.x - 40; x <= corner.x + 8; x += 2)
        best = std::max(best, Brightness(At({x, y})));
    return best;
  }

  SceneObject* canvas = nullptr;
  std::unique_ptr<SoftwareFrame> frame;
};

TEST_F(UiRenderTest, FillsDrawTheirShareFromTheRightStart) {
  struct Case {
    UiImage::Fill fill;
    float amount;
    Vec2 filled, empty;  // offsets from the centre of a 400 x 400 panel
  } cases[] = {
      {UiImage::Fill::Horizontal, 0.25f, {-160, 0}, {40, 0}},  // from the left
      {UiImage::Fill::Radial, 0.5f, {100, 0}, {-100, 0}},      // clockwise from the top
      {UiImage::Fill::Radial, 0.25f, {90, 120}, {90, -120}},   // the top-right quarter
      {UiImage::Fill::None, 0.1f, {-150, -150}, {1000, 0}},    // all of it
  };
  for (const Case& c : cases) {
    frame.reset();
    SceneObject& root = canvas->CreateChild("Case");
    UiImage* p = Panel({960, 540}, {400, 400}, kRed, &root);
    p->fill = c.fill;
    p->fillAmount = c.amount;
    EXPECT_TRUE(IsRed(At(Vec2{960, 540} + c.filled)))
        << static_cast<int>(c.fill) << " " << c.amount;
    EXPECT_FALSE(IsRed(At(Vec2{960, 540} + c.empty)))
        << static_cast<int>(c.fill) << " " << c.amount;
    root.SetActive(false);
  }
}

TEST_F(UiRenderTest, FadeGroupsSetTheOpacityOfTheirSubtree) {
  SceneObject& group = canvas->CreateChild("Group");
  group.AddComponent<UiRect>()->Stretch();
  auto* fade = group.AddComponent<FadeGroup>();
  Panel({960, 540}, {600, 300}, {1, 1, 1, 1}, &group);
  fade->alpha = 0.5f;
  const float half = Brightness(At({960, 540}));
  EXPECT_NEAR(half, 1.5f, 0.1f);
  frame.reset();
  fade->alpha = 0;
  EXPECT_TRUE(IsDark(At({960, 540})));
}

TEST_F(UiRenderTest, ButtonsShowTheirStateAndShortcut) {
  Button* on = MakeButton("On", {500, 540}, "Q");
  Button* off = MakeButton("Off", {1400, 540}, "");
  off->interactable = false;
  // What is on a disabled button dims with it; the enabled one's stays white.
  EXPECT_GT(Brightness(At({500, 540})), 2.9f);
  EXPECT_LT(Brightness(At({1400, 540})), 2.5f);
  // The shortcut badge, light text on dark, straddles the top-right corner; no shortcut, no
  // badge (the brightest there is the blue face).
  EXPECT_GT(BrightestNear({650, 600}), 2.2f);
  EXPECT_LT(BrightestNear({1550, 600}), 2.0f);
  EXPECT_EQ(on->shortcut, "Q");
  // Played by touch, no badge names a key.
  frame->Renderer().Ui().showBadges = false;
  frame->Render();
  EXPECT_LT(BrightestNear({650, 600}), 2.0f);
}

// Enter presses the focused button, so the Enter badge moves to it; its frame is yellow between
// dark rings, seen on a light panel too.
TEST_F(UiRenderTest, TheEnterBadgeGoesWithTheFocus) {
  Panel({170, 540}, {340, 1080}, {0.95f, 0.95f, 0.97f, 1});  // light, up to Decline's left
  MakeButton("Decline", {500, 540}, "");
  MakeButton("Accept", {1400, 540}, "Enter");
  // The light ink of a badge (not the yellow of a focus frame) about a button's top-right
  // corner, as points relative to the corner.
  const auto badgeInk = [&](Vec2 corner) {
    std::vector<std::pair<int, int>> ink;
    for (int y = -30; y <= 10; y += 3)
      for (int x = -60; x <= 8; x += 3)
        if (const Color c = At({corner.x + x, corner.y + y}); c.r > 0.8f && c.b > 0.45f)
          ink.emplace_back(x, y);
    return ink;
  };
  const auto acceptInk = badgeInk({1550, 600});  // no focus yet: Accept's own shortcut
  ASSERT_FALSE(acceptInk.empty());
  EXPECT_TRUE(badgeInk({650, 600}).empty());

  UiInput::MoveFocus(-1, 0);
  Frames(1);
  ASSERT_NE(UiInput::Focused(), nullptr);
  ASSERT_EQ(UiInput::Focused()->Object().Name(), "Decline");
  frame->Render();
  EXPECT_EQ(badgeInk({650, 600}), acceptInk);  // the same "Enter", now on the focused one
  EXPECT_TRUE(badgeInk({1550, 600}).empty());  // and none on Accept
  bool yellow = false, dark = false;
  for (float x = 330; x < 352; x += 1) {
    const Color c = At({x, 540});
    yellow |= c.r > 0.9f && c.g > 0.8f && c.b < 0.2f;
    dark |= Brightness(c) < 0.4f;
  }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(dark);
}

TEST_F(UiRenderTest, SpritesDrawByOrderThenByCreation) {
  SceneObject& cam = Make("Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {0, 0, -10};
  cam.AddComponent<Camera>()->size = 3.6f;
  const Picture* white = Pictures::Add({"flash_white", {2, 2}});
  const auto sprite = [&](Vec3 at, Color color, int order) {
    SceneObject& o = Make("Sprite");
    o.localPosition = at;
    auto* s = o.AddComponent<SpriteView>();
    s->picture = white;
    s->color = color;
    s->order = order;
    return s;
  };
  // Created in the opposite order of their sort orders: the higher order still wins.
  sprite({0, 0, 0}, {0, 1, 0, 1}, 5);
  sprite({0.5f, 0, 0}, kRed, 1);
  // Same order: the later one is on top.
  sprite({-4, 0, 0}, {0, 0, 1, 1}, 3);
  sprite({-3.5f, 0, 0}, kRed, 3);
  const auto screen = [&](float x, float y) { return Camera::Main()->WorldToScreen({x, y, 0}); };
  EXPECT_GT(At(screen(0.25f, 0)).g, 0.9f);
  EXPECT_TRUE(IsRed(At(screen(1.3f, 0))));
  EXPECT_TRUE(IsRed(At(screen(-3.75f, 0))));
  EXPECT_GT(At(screen(-4.8f, 0)).b, 0.9f);
}

// While the camera shakes, the software renderer cannot afford to turn the full-screen art, so
// it turns nothing: everything keeps its place relative to everything else and only the
// shake's offset shows.
TEST_F(UiRenderTest, SoftwareShakeMovesEverythingAlikeAndTurnsNothing) {
  SceneObject& cam = Make("Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {0.3f, -0.2f, -10};  // the shake's offset
  cam.AddComponent<Camera>()->size = 3.6f;
  const Picture* white = Pictures::Add({"flash_white", {1, 1}});
  const auto sprite = [&](Vec3 at, Vec3 scale, Color color) {
    SceneObject& o = Make("Sprite");
    o.localPosition = at;
    o.localScale = scale;
    auto* s = o.AddComponent<SpriteView>();
    s->picture = white;
    s->color = color;
  };
  sprite({-9, 0, 0}, {20, 20, 1}, kRed);                // backdrop-sized: its right edge at x = 1
  sprite({4, 2.5f, 0}, {0.4f, 0.4f, 1}, {0, 1, 0, 1});  // a small sprite
  const auto screen = [&](float x, float y) { return Camera::Main()->WorldToScreen({x, y, 0}); };
  const Vec2 small = screen(4, 2.5f), insideEdge = screen(0.8f, 3), outsideEdge = screen(1.2f, 3);
  cam.localRotation = Quat::FromZ(6);  // the shake's turn
  EXPECT_GT(At(small).g, 0.9f);
  EXPECT_TRUE(IsRed(At(insideEdge)));
  EXPECT_FALSE(IsRed(At(outsideEdge)));
}

// Art far bigger than the view (the menu's close-up of the backdrop, the focus fade wide open)
// is narrowed to the part in view before the software renderer scales it; mirrored either way
// it must still show the right part. The backdrop's sun sits right of and above its middle.
TEST_F(UiRenderTest, ArtBeyondTheViewShowsTheRightPartMirroredOrNot) {
  SceneObject& cam = Make("Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {0, 0, -10};
  cam.AddComponent<Camera>()->size = 3.6f;
  const Picture* backdrop = Pictures::Add({"bg_level_1", {14, 8}});
  const Vec2 sunShare{860.0f / 1400 - 0.5f, 0.5f - 360.0f / 800};  // from the middle, y up
  const Vec2 at{1, 0.5f};                                          // where the sun is to show
  struct Case {
    const char* name;
    float scale;
    bool flipX, flipY;
  };
  const Case cases[] = {
      {"three times the view", 3, false, false},
      {"mirrored", 3, true, false},
      {"upside down", 3, false, true},
      {"both", 3, true, true},
      {"twenty times, mirrored", 20, true, false},
  };
  const auto sunny = [](Color c) { return c.r > 0.95f && c.g > 0.9f && c.b > 0.75f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject& o = Make("Backdrop");
    const Vec2 sun{sunShare.x * 14 * c.scale * (c.flipX ? -1.0f : 1.0f),
                   sunShare.y * 8 * c.scale * (c.flipY ? -1.0f : 1.0f)};
    o.localPosition = {at.x - sun.x, at.y - sun.y, 0};
    o.localScale = {c.scale, c.scale, 1};
    auto* s = o.AddComponent<SpriteView>();
    s->picture = backdrop;
    s->flipX = c.flipX;
    s->flipY = c.flipY;
    frame.reset();
    const auto screen = [&](float x, float y) { return Camera::Main()->WorldToScreen({x, y, 0}); };
    EXPECT_TRUE(sunny(At(screen(at.x, at.y))));
    if (c.scale < 4) {  // past the sun's disc, which spans half a unit per scale
      EXPECT_FALSE(sunny(At(screen(at.x - 0.8f * c.scale, at.y))));
      EXPECT_FALSE(sunny(At(screen(at.x, at.y - 0.8f * c.scale))));
    }
    Destroy(o);
    Frames(1);
  }
}

}  // namespace

// The game says which art a sprite shows (its pose) and what streaks behind it; the renderer
// draws that, and the picture where the pose has no art.
TEST_F(UiRenderTest, SpritesShowTheirPoseAndStreak) {
  SceneObject& cam = Make("Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {0, 0, -10};
  cam.AddComponent<Camera>()->size = 3.6f;
  SceneObject& o = Make("Character");
  auto* s = o.AddComponent<SpriteView>();
  s->picture = Pictures::Add({"flash_white", {2, 2}});
  const auto screen = [&](float x) { return Camera::Main()->WorldToScreen({x, 0, 0}); };
  const auto white = [](Color c) { return c.r > 0.95f && c.g > 0.95f && c.b > 0.95f; };
  const Color sky = At(screen(-2));  // left of the sprite: the camera's background
  ASSERT_TRUE(white(At(screen(0))));

  struct Case {
    const char* pose;
    const char* streak;
    int direction;
    bool poseShows;
    float streakAt;  // where the streak shows, 0 for nowhere
  };
  const Case cases[] = {
      {"bg_level_1", "", 1, true, 0},
      {"no_such_pose", "", 1, false, 0},  // no art: the picture
      {"", "flash_white", 1, false, -2},  // moving right: the streak trails to the left
      {"", "flash_white", -1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pose) + "/" + c.streak + "/" + std::to_string(c.direction));
    s->pose = c.pose;
    s->streak = c.streak;
    s->streakDirection = c.direction;
    frame.reset();
    EXPECT_EQ(!white(At(screen(0))), c.poseShows);
    for (const float x : {-2.0f, 2.0f}) {
      const Color at = At(screen(x));
      if (x == c.streakAt)
        EXPECT_TRUE(white(at));
      else
        EXPECT_NEAR(Brightness(at), Brightness(sky), 0.05f) << x;
    }
  }
}

// The window draws a frame only when it would differ from the last one drawn. Whatever the
// renderer reads must count as a change (else the screen goes stale); nothing else may (else
// an idle screen keeps redrawing).
TEST_F(UiRenderTest, AFrameIsDrawnAgainOnlyWhenSomethingItShowsChanged) {
  SceneObject& cam = Make("Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {0, 0, -10};
  cam.AddComponent<Camera>()->size = 3.6f;
  SceneObject& thing = Make("Sprite");
  auto* sprite = thing.AddComponent<SpriteView>();
  sprite->picture = Pictures::Add({"flash_white", {2, 2}});
  UiImage* panel = Panel({960, 900}, {400, 100}, {0, 0, 1, 1});
  SceneObject& text = canvas->CreateChild("Text");
  text.AddComponent<UiRect>()->Place({0, 0}, {600, 100}, {660, 100});
  auto* label = text.AddComponent<Label>();
  label->text = "12";
  label->color = {1, 1, 1, 1};
  auto* fade = canvas->AddComponent<FadeGroup>();
  Frames(1);
  SoftwareFrame frame(kW, kH);
  FrameRenderer& r = frame.Renderer();
  ASSERT_TRUE(r.Draw(/*onlyIfChanged=*/true));  // the first one always
  EXPECT_FALSE(r.Draw(true));
  Frames(5);  // time passing changes nothing on screen
  EXPECT_FALSE(r.Draw(true));

  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a sprite moves", [&] { thing.localPosition.x += 0.5f; }},
      {"a sprite's tint", [&] { sprite->color = kRed; }},
      {"a sprite turns", [&] { thing.localRotation = Quat::FromZ(30); }},
      {"a panel's colour", [&] { panel->color = {0, 1, 0, 1}; }},
      {"a label's text", [&] { label->text = "13"; }},
      {"a fade", [&] { fade->alpha = 0.5f; }},
      {"the camera moves", [&] { cam.localPosition.y += 0.25f; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(r.Draw(true));
    EXPECT_FALSE(r.Draw(true));
  }
  // What it drew is the changed model, not the last drawn one.
  EXPECT_LT(frame.PixelAtReference({960, 900}).b, 0.2f);
  EXPECT_GT(frame.PixelAtReference({960, 900}).g, 0.2f);
  r.Invalidate();
  EXPECT_TRUE(r.Draw(true));
}

namespace {

// A start-up that puts its object in order: it hides the red panel it was built with.
class HidesItsPanelOnStart : public Component {
 public:
  SceneObject* panel = nullptr;
  void OnStart() override { panel->SetActive(false); }
};

SceneObject& PanelAt(SceneObject& parent, Vec2 centre, Vec2 size, Color color) {
  SceneObject& o = parent.CreateChild("Panel");
  o.AddComponent<UiRect>()->Place({0, 0}, size, centre - size * 0.5f);
  o.AddComponent<UiImage>()->color = color;
  return o;
}

void BuildPopup(SceneObject& parent) {
  SceneObject& root = parent.CreateChild("Popup");
  root.AddComponent<HidesItsPanelOnStart>()->panel = &PanelAt(root, {960, 540}, {400, 400}, kRed);
}

}  // namespace

TEST_F(UiRenderTest, NothingIsDrawnBeforeItsStartUpHasRun) {
  SoftwareFrame f(kW, kH);
  ASSERT_TRUE(f.Ok()) << f.Error();
  // Made during play: left out until the next frame's start-ups have run.
  Frames(1);
  BuildPopup(*canvas);
  ASSERT_TRUE(f.Renderer().Draw());
  EXPECT_FALSE(IsRed(f.PixelAtReference({960, 540})));
  Frames(1);
  ASSERT_TRUE(f.Renderer().Draw());
  EXPECT_FALSE(IsRed(f.PixelAtReference({960, 540})));

  // A scene that has just gone live is not drawn at all: the output keeps the last frame.
  if (!Scenes::Exists("popup scene"))
    Scenes::Register("popup scene", 70, [](Scene& scene) {
      SceneObject& c = scene.CreateObject("Canvas");
      c.AddComponent<Canvas>();
      BuildPopup(c);
      PanelAt(c, {200, 200}, {100, 100}, {0, 1, 0, 1});
    });
  ASSERT_TRUE(Scenes::Load("popup scene"));
  EXPECT_FALSE(f.Renderer().Draw());
  Frames(1);
  ASSERT_TRUE(f.Renderer().Draw());
  EXPECT_FALSE(IsRed(f.PixelAtReference({960, 540})));
  EXPECT_GT(f.PixelAtReference({200, 200}).g, 0.8f);
}
