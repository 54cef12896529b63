// The layout of the game scene's screens, checked on the UI model's rects in reference pixels:
// what the player must see stays on the screen, the HUD keeps off the field, and no two
// elements of one panel cover each other.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/local_prefs.h"
#include "engine/sprite_view.h"
#include "engine/ui.h"
#include "game/services/best_run_replay.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"
#include "game/presentation/floating_text_manager.h"
#include "game/ui/main_menu_chracter_choose.h"
#include "game/ui/menu_manager.h"
#include "tests/support/game_fixture.h"

namespace {

using Rect = UiRect::Rect;
using Layered = std::set<std::pair<std::string, std::string>>;

bool Overlap(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}
std::string Show(const Rect& r) {
  return fmt::format("[{:.0f}, {:.0f}]-[{:.0f}, {:.0f}]", r.min.x, r.min.y, r.max.x, r.max.y);
}
// The contrast ratio of text over a background (the ink blended over it by its opacity), as
// the web's accessibility guidelines measure it: 4.5 is their minimum for text.
float Luminance(Color c) {
  const auto lin = [](float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float Contrast(Color ink, Color back) {
  const Color seen{ink.r * ink.a + back.r * (1 - ink.a), ink.g * ink.a + back.g * (1 - ink.a),
                   ink.b * ink.a + back.b * (1 - ink.a), 1};
  const float a = Luminance(seen) + 0.05f, b = Luminance(back) + 0.05f;
  return a > b ? a / b : b / a;
}

bool HasArea(const Rect& r) { return r.max.x - r.min.x > 0.5f && r.max.y - r.min.y > 0.5f; }

// The screen rect of a world rect under the main camera.
Rect OnScreen(Vec2 worldMin, Vec2 worldMax) {
  const Camera& cam = *Camera::Main();
  return {cam.WorldToScreen(Vec3{worldMin.x, worldMin.y, 0}),
          cam.WorldToScreen(Vec3{worldMax.x, worldMax.y, 0})};
}

class LayoutTest : public GameSceneTest {
 protected:
  static SceneObject& Find(const std::string& parent, const std::string& child) {
    SceneObject* p = Scene::FindByName(parent);
    SceneObject* c = p ? p->FindChild(child) : nullptr;
    if (!c) throw std::runtime_error("no " + parent + "/" + child);
    return *c;
  }

  // The children of `box` that take room lie inside it and clear of each other, but for the
  // pairs drawn one over the other on purpose.
  static void ExpectLaidOut(const SceneObject& box, const Layered& layered = {}) {
    SCOPED_TRACE(box.Parent() ? box.Parent()->Name() + "/" + box.Name() : box.Name());
    const Rect outer = UiRect::RectOf(box);
    std::vector<std::pair<std::string, Rect>> parts;
    for (const SceneObject* c : box.Children()) {
      if (!c->GetComponent<UiRect>() || c->Name() == "Backdrop") continue;
      const Rect r = UiRect::RectOf(*c);
      if (!HasArea(r)) continue;  // a key-only button
      EXPECT_TRUE(Inside(r, outer)) << c->Name() << " " << Show(r) << " leaves " << Show(outer);
      parts.emplace_back(c->Name(), r);
    }
    for (size_t i = 0; i < parts.size(); ++i)
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const auto& [a, ra] = parts[i];
        const auto& [b, rb] = parts[j];
        if (layered.count({a, b}) || layered.count({b, a})) continue;
        EXPECT_FALSE(Overlap(ra, rb))
            << a << " " << Show(ra) << " overlaps " << b << " " << Show(rb);
      }
  }

  void StartRun() {
    ASSERT_TRUE(Press("PlayButton"));
    Gm().godMode = true;
    RunSeconds(1.5f);  // the camera's glide and the power-up panel's slide are over
  }
  void EndRun() {
    ASSERT_NE(CurrentPlayer(), nullptr);
    Gm().godMode = false;
    CurrentPlayer()->KillPlayer();
    RunSeconds(2.6f);
    ASSERT_TRUE(Press("ContinueSkipButton"));
    ASSERT_TRUE(Scene::FindByName("GameOver")->IsActive());
  }
};

TEST_F(LayoutTest, EveryPanelKeepsItsElementsApartAndOnTheScreen) {
  const Rect screen = UiRect::Screen();
  const std::vector<std::pair<std::string, std::string>> boxes = {
      {"Pause", "Box"},    {"GameOver", "Box"},      {"Continue", "Box"},       {"Shop", "Box"},
      {"AskWatch", "Box"}, {"RewardMessage", "Box"}, {"NotEnoughCoins", "Box"},
  };
  for (const auto& [panel, name] : boxes) {
    const SceneObject& box = Find(panel, name);
    EXPECT_TRUE(Inside(UiRect::RectOf(box), screen)) << panel;
    ExpectLaidOut(box);
  }
  ExpectLaidOut(*Scene::FindByName("StartUI"));
}

TEST_F(LayoutTest, ShopSlotsShowTheirDetailsApartAndReadable) {
  const SceneObject& page = Find("Shop", "CharactersPage");
  ExpectLaidOut(page);  // the slots side by side
  int slots = 0;
  for (const SceneObject* place : page.Children()) {
    SCOPED_TRACE(place->Name());
    const auto* slot = place->GetComponent<MainMenu_ChracterChoose>();
    ASSERT_NE(slot, nullptr);
    const SceneObject& card = slot->ButImage->Object();
    ExpectLaidOut(card, {{"State", "StatePill"}, {"Locked", "Portrait"}});
    // The slot tints its card white, or its pick colour once picked; the state word lies on
    // its pill in white, or yellow while locked.
    const Color pill = card.FindChild("StatePill")->GetComponent<UiImage>()->color;
    for (const SceneObject* c : card.Children()) {
      const Label* label = c->GetComponent<Label>();
      if (!label) continue;
      const bool onPill = c->Name() == "State";
      const std::vector<Color> backs =
          onPill ? std::vector<Color>{pill} : std::vector<Color>{Color::White(), slot->pickColor};
      const std::vector<Color> inks =
          onPill ? std::vector<Color>{Color::White(), Color::Yellow()} : std::vector{label->color};
      for (const Color& back : backs)
        for (const Color& ink : inks)
          EXPECT_GE(Contrast(ink, back), 4.5f) << c->Name() << " is hard to read on its background";
    }
    ++slots;
  }
  EXPECT_GE(slots, 1);
}

TEST_F(LayoutTest, TheHudAndThePowerUpsLeaveTheFieldClear) {
  StartRun();
  SceneObject& hud = *Scene::FindByName("HUD");
  SceneObject& actions = *Scene::FindByName("ActionUI");
  ExpectLaidOut(hud);
  const Rect panel = UiRect::RectOf(actions);
  EXPECT_TRUE(Inside(panel, UiRect::Screen())) << Show(panel);
  for (const SceneObject* c : hud.Children()) {
    const Rect r = UiRect::RectOf(*c);
    if (HasArea(r)) {
      EXPECT_FALSE(Overlap(panel, r)) << "ActionUI overlaps " << c->Name();
    }
  }
  // Where the character runs: from the ground up by its height, wall to wall; the turn
  // markers stand at both ends.
  const float groundTop = -2.6f;
  const Rect lane = OnScreen({-8, groundTop}, {8, groundTop + 1.5f});
  EXPECT_FALSE(Overlap(panel, lane)) << Show(panel) << " covers the running lane " << Show(lane);
  EXPECT_FALSE(Overlap(UiRect::RectOf(*Scene::FindByName("PauseButton")), lane));
}

TEST_F(LayoutTest, TheMenuCloseUpShowsTheCharacterOnTheGroundClearOfTheMenu) {
  const Camera& cam = *Camera::Main();
  ASSERT_FLOAT_EQ(cam.size, 1.43f);
  const auto* sprite = CurrentPlayer()->GetComponent<SpriteView>();
  ASSERT_NE(sprite, nullptr);
  const SpriteView::Rect body = sprite->WorldBounds();
  const Rect onScreen = OnScreen(body.min, body.max);
  EXPECT_TRUE(Inside(onScreen, UiRect::Screen())) << "the character at " << Show(onScreen);
  for (const SceneObject* c : Scene::FindByName("StartUI")->Children()) {
    const Rect r = UiRect::RectOf(*c);
    if (HasArea(r)) {
      EXPECT_FALSE(Overlap(onScreen, r)) << "the character is behind " << c->Name();
    }
  }
  // The ground is in view, and nothing shows below its art.
  const SpriteView::Rect view = cam.ViewRect();
  const SpriteView::Rect ground =
      Scene::FindByName("Ground")->GetComponent<SpriteView>()->WorldBounds();
  EXPECT_GT(ground.max.y, view.min.y);
  EXPECT_LT(ground.max.y, view.max.y);
  EXPECT_GE(view.min.y, ground.min.y - 1e-3f);
}

TEST_F(LayoutTest, FloatingLabelsStayOnTheScreenAtTheFieldsEnds) {
  StartRun();
  // "+10 GEMS" at the label's 52 px draws about 305 px wide.
  constexpr float kHalfText = 160;
  const Vec3 zone = Scene::FindByName("TriggerThrow")->Position();
  for (const Vec2 at : {Vec2{zone.x, zone.y}, Vec2{7.5f, -2.2f}, Vec2{0, 3.4f}}) {
    SCOPED_TRACE(fmt::format("shown at ({}, {})", at.x, at.y));
    FloatingTextManager::Instance->ShowText("+10 GEMS", at, Color::White());
    SceneObject* label = nullptr;
    for (const auto& o : Engine::ActiveScene().Objects())
      if (o->Name().rfind("Floating Label", 0) == 0 && o->IsActive() &&
          o->GetComponent<Label>()->text == "+10 GEMS")
        label = o.get();
    ASSERT_NE(label, nullptr);
    for (int frame = 0; frame < 20; ++frame) {  // on its first frame and while it rises
      const Vec2 c = UiRect::RectOf(*label).Center();
      const Rect text{{c.x - kHalfText, c.y - 35}, {c.x + kHalfText, c.y + 35}};
      ASSERT_TRUE(Inside(text, UiRect::Screen())) << "frame " << frame << ": " << Show(text);
      RunFrames(1);
    }
    label->SetActive(false);
  }
}

// The replay offer with a data directory of its own, so a recording can be there or not.
class ReplayButtonTest : public LayoutTest {
 protected:
  void BeforeBoot() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("rockfall-layout-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
    LocalPrefs::Open((dir_ / "prefs.json").string());
  }
  void TearDown() override {
    BestRunReplay::SetWatcher(nullptr);
    LayoutTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static bool Offered() {
    return Scene::FindByName("ReplayButton")->GetComponent<Button>()->IsInteractableInHierarchy();
  }
  std::filesystem::path dir_;
};

TEST_F(ReplayButtonTest, IsOfferedOnlyWithARecordingAndAWatcherAndWatchesIt) {
  std::vector<std::string> watched;
  StartRun();
  EndRun();
  EXPECT_FALSE(Offered());  // no recording, no watcher
  // Each time the panel shows it looks again.
  const auto showAgain = [] {
    MenuManager::Instance->ShowGameoverPanel();
    RunFrames(1);
  };

  std::ofstream(BestRunReplay::Path()) << "recording";
  showAgain();
  EXPECT_FALSE(Offered()) << "no watcher: nothing can show it";

  BestRunReplay::SetWatcher([&watched](const std::string& path) {
    watched.push_back(path);
    return true;
  });
  showAgain();
  ASSERT_TRUE(Offered());
  ASSERT_TRUE(Press("ReplayButton"));
  EXPECT_EQ(watched, std::vector<std::string>{BestRunReplay::Path()});

  std::filesystem::remove(BestRunReplay::Path());
  showAgain();
  EXPECT_FALSE(Offered());
}

}  // namespace
