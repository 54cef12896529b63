/*
 * Follows a floating text from the manager's ShowText to the label that switches itself off. The
 * manager takes labels made from a template, the pool is filled with two of them beforehand, and
 * the shown ones are found among the canvas's children. Each label keeps a world position, which
 * the tests turn into screen coordinates through the camera and compare with the centre of the
 * label's rectangle.
 */
#include "game/presentation/floating_text.h"

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/ui.h"
#include "game/core/spawn_system_helper.h"
#include "game/presentation/floating_text_manager.h"
#include "game/ui/menu_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

const Template* TestLabel() {
  // A function-local static, so the template is registered once per process and every test gets
  // the same pointer.
  static const Template* t = Templates::Add("Test Floating Label", [](SceneObject& root) {
    root.AddComponent<UiRect>()->Place({0.5f, 0.5f}, {400, 80});
    auto* label = root.AddComponent<Label>();
    root.AddComponent<FloatingText>()->floatingText = label;
  });
  return t;
}

class FloatingTextTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    camObj = &Make("Main Camera");
    camObj->tag = "MainCamera";
    camObj->localPosition = {0, 0, -10};
    cam = camObj->AddComponent<Camera>();
    canvas = &Make("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<MenuManager>();
    Make("Pool").AddComponent<SpawnSystemHelper>();
    manager = Make("GameManager").AddComponent<FloatingTextManager>();
    manager->FloatingText = TestLabel();
    Frames(1);
    // Two labels are the whole supply that the takeover test counts on: its third text finds both
    // in use.
    SpawnSystemHelper::PreloadObject(TestLabel(), 2);
  }

  // The active labels under the canvas, oldest first.
  std::vector<FloatingText*> Shown() const {
    // The oldest-first order is the order of the canvas's children, and Shown().at(0) in the tests
    // relies on it.
    std::vector<FloatingText*> out;
    for (SceneObject* c : canvas->Children())
      if (c->IsActive())
        if (auto* t = c->GetComponent<FloatingText>()) out.push_back(t);
    return out;
  }
  static Vec2 ScreenOf(const FloatingText& t) {
    return UiRect::RectOf(t.floatingText->Object()).Center();
  }

  SceneObject* camObj = nullptr;
  Camera* cam = nullptr;
  SceneObject* canvas = nullptr;
  FloatingTextManager* manager = nullptr;
};

TEST_F(FloatingTextTest, ShowsOneUnitAboveTheOwnerUnderTheCanvas) {
  manager->ShowText("+5 GEMS", {1, -2}, Color::White());
  const auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->floatingText->text, "+5 GEMS");
  // The owner at {1, -2} plus one unit up gives {1, -1}.
  EXPECT_EQ(shown[0]->currentPos, (Vec2{1, -1}));
  EXPECT_EQ(ScreenOf(*shown[0]), cam->WorldToScreen({1, -1, 0}));
}

TEST_F(FloatingTextTest, StaysOverItsWorldPointWhileTheCameraMovesThenRisesFadesAndEnds) {
  manager->ShowText("+5 GEMS", {1, -2}, Color::White());
  FloatingText* label = Shown().at(0);
  Frames(1);
  camObj->SetPosition({2, 1, -10});
  Frames(1);
  // Over the same world point (plus its rise), seen from the moved camera.
  const Vec2 seen = ScreenOf(*label);
  // Computed after the camera has moved; a label that kept its old screen place would miss this x.
  const Vec2 expectedBase = cam->WorldToScreen({1, -1, 0});
  EXPECT_NEAR(seen.x, expectedBase.x, 0.01f);
  EXPECT_GE(seen.y, expectedBase.y);
  EXPECT_LT(seen.y, expectedBase.y + 40);

  // Three quarters through its life the label is partly faded but still active; the next 0.3
  // brings the total past one lifetime.
  RunSeconds(label->lifetime * 0.75f);
  EXPECT_LT(label->floatingText->color.a, 1);
  EXPECT_GT(ScreenOf(*label).y, seen.y);  // it rose
  RunSeconds(label->lifetime * 0.3f);
  EXPECT_FALSE(label->Object().IsActiveSelf());  // switched itself off
}

TEST_F(FloatingTextTest, MoreTextsThanLabelsTakesOverTheOldest) {
  manager->ShowText("first", {0, 0}, Color::White());
  // The gap gives the two labels different ages, so that one of them is clearly the oldest.
  Frames(10);
  manager->ShowText("second", {1, 0}, Color::White());
  Frames(10);
  FloatingText* oldest = Shown().at(0);
  ASSERT_EQ(oldest->floatingText->text, "first");
  manager->ShowText("third", {2, 0}, Color::Yellow());
  // The same object that showed "first" now carries the new text, colour and position.
  EXPECT_EQ(oldest->floatingText->text, "third");
  EXPECT_EQ(oldest->floatingText->color, Color::Yellow());
  EXPECT_EQ(oldest->currentPos, (Vec2{2, 1}));
  // Taken over, it lives its whole life again.
  RunSeconds(oldest->lifetime * 0.9f);
  // The label had already run 20 frames when it was taken over; its age must restart for it to
  // last another nine tenths of a life.
  EXPECT_TRUE(oldest->Object().IsActive());
}

TEST_F(FloatingTextTest, ParameterVariantUsesItsOffsetAndColour) {
  FloatingTextParameter para;
  para.message = "HELLO";
  para.localTextOffset = {0.5f, 2};
  manager->ShowText(para, {1, 1});
  FloatingText* label = Shown().at(0);
  EXPECT_EQ(label->floatingText->text, "HELLO");
  // The given offset replaces the usual one unit: {1, 1} plus {0.5, 2} is {1.5, 3}, not a y of 4.
  EXPECT_EQ(label->currentPos, (Vec2{1.5f, 3}));
  // The test sets no colour, so this is the parameter's default.
  EXPECT_EQ(label->floatingText->color, (Color{1, 0.92156863f, 0.015686275f, 1}));
}

TEST_F(FloatingTextTest, WithoutATemplateLogsAndShowsNothing) {
  manager->FloatingText = nullptr;
  LogCapture log;
  manager->ShowText("x", {0, 0}, Color::White());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Need place FloatingText to GameManage object"));
  EXPECT_TRUE(Shown().empty());
}

}  // namespace
