/*
 * Covers the boot component that applies the start-up settings, hides its loading panel for a
 * moment, then shows it and loads the next scene with a bar and a percentage. Boot registers and
 * loads a small boot scene shaped by BootOptions, and the tests run frames of 1/30 s to reach a
 * given moment. Wallet and clear flag live in LocalPrefs, so booting twice in one test behaves
 * like two launches on one save. The display arithmetic is tested apart, without any scene.
 */
#include "game/core/setup_default_value.h"

#include <gtest/gtest.h>

#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "game/core/global_value.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// The defaults describe an ordinary boot, so a test names only the option it changes.
struct BootOptions {
  FPSType fps = FPSType::FPS_30;
  std::string loadSceneName = "boot-target";
  bool withDisplays = true;
};

// A boot scene like the real one, loading a tiny "boot-target" scene.
class SetupDefaultValueTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GlobalValue::ResetInMemory();
    Scenes::Register("boot-target", 9, [](Scene& s) { s.CreateObject("Target"); });
  }
  void TearDown() override {
    // The target frame rate belongs to Time and not to the scene, so a test that booted at 60
    // would pass it on to the next one.
    Time::SetTargetFrameRate(30);
    EngineTest::TearDown();
  }

  // No frame has run when this returns, so tests can look at the scene before its first update.
  // The reference is good only while the boot scene is loaded.
  SetupDefaultValue& Boot(const BootOptions& o = {}) {
    Scenes::Register("boot-test", 10, [o](Scene& s) {
      SceneObject& panel = s.CreateObject("Loading");
      auto* v = s.CreateObject("Setup").AddComponent<SetupDefaultValue>();
      v->setFPS = o.fps;
      v->loadSceneName = o.loadSceneName;
      v->loadSceneObj = &panel;
      if (o.withDisplays) {
        v->slider = panel.CreateChild("Bar").AddComponent<Slider>();
        v->progressTxt = panel.CreateChild("Percent").AddComponent<Label>();
      }
    });
    EXPECT_TRUE(Scenes::Load("boot-test"));
    return *Scene::FindFirst<SetupDefaultValue>(true);
  }

  static bool OnTarget() { return Engine::ActiveScene().Name() == "boot-target"; }
};

TEST(SetupDefaultValueDisplay, BarAndPercentFollowTheLoad) {
  struct Case {
    float progress;
    float bar;
    const char* text;
  };
  // The bar is progress divided by 0.9 and capped at 1, so 0.45 gives 0.5 and 1.0 still gives 1.
  // The percentage is cut, not rounded: 0.999 reads 99%, and 100% appears only when the bar is
  // full.
  const Case cases[] = {
      {0.0f, 0.0f, "0%"},   {0.45f, 0.5f, "50%"},           {0.3f, 1.0f / 3.0f, "33%"},
      {0.9f, 1.0f, "100%"}, {0.999f * 0.9f, 0.999f, "99%"}, {1.0f, 1.0f, "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_FLOAT_EQ(SetupDefaultValue::BarValue(c.progress), c.bar);
    EXPECT_EQ(SetupDefaultValue::PercentText(c.progress), c.text);
  }
}

TEST_F(SetupDefaultValueTest, FreshInstallKeepsAnEmptyWallet) {
  LogCapture log;
  Boot();
  Frames(1, kFrame);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  // GemsAll answers 0 for a missing key as well as for a stored 0, so the key itself is checked to
  // show that the boot wrote nothing.
  EXPECT_FALSE(LocalPrefs::HasKey("GemsAll"));
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "Global Value: 2"));
}

TEST_F(SetupDefaultValueTest, ClearFlagReplacesTheWalletOnce) {
  LocalPrefs::SetInt("GemsAll", 55);
  LocalPrefs::SetInt("allDataClear", 1);
  Boot();
  Frames(1, kFrame);
  EXPECT_EQ(GlobalValue::GemsAll(), 10) << "replaced, not added";
  EXPECT_TRUE(LocalPrefs::HasKey("allDataClear"));
  // The flag is written back as 0 and not deleted. The second boot below therefore leaves the 77
  // gems alone.
  EXPECT_EQ(LocalPrefs::GetInt("allDataClear", -1), 0);

  GlobalValue::SetGemsAll(77);
  Boot();
  Frames(1, kFrame);
  EXPECT_EQ(GlobalValue::GemsAll(), 77);
}

TEST_F(SetupDefaultValueTest, FrameRateChoice) {
  // The 60 comes first, so the 30 of the second pass has to be set by its own boot and cannot be a
  // leftover.
  for (auto [fps, expected] : {std::pair{FPSType::FPS_60, 60}, std::pair{FPSType::FPS_30, 30}}) {
    SCOPED_TRACE(expected);
    Boot({.fps = fps});
    Frames(1, kFrame);
    EXPECT_EQ(Time::TargetFrameRate(), expected);
  }
}

TEST_F(SetupDefaultValueTest, ShowsTheBootScreenThenLoadsWithProgress) {
  // Stretching the load over several frames gives the bar values between 0% and 100% to show.
  Scenes::SetLoadFrames(6);
  SetupDefaultValue& v = Boot();
  Frames(1, kFrame);
  SceneObject* panel = v.loadSceneObj;
  EXPECT_FALSE(panel->IsActiveSelf()) << "hidden for the show time";

  // 0.8 s of scaled time at 1/30 s per frame.
  Frames(23, kFrame);
  EXPECT_FALSE(panel->IsActiveSelf());
  // 0.8 s times 30 frames is 24 frames after the first one: 23 pass with the panel hidden, and
  // this is the 24th.
  Frames(1, kFrame);
  ASSERT_TRUE(panel->IsActiveSelf());
  EXPECT_EQ(v.progressTxt->text, "0%") << "the load starts in the frame the panel shows";

  // What each frame draws (after its routines, before the switch at its end).
  struct Drawn : EngineSystem {
    SetupDefaultValue* v;
    std::vector<std::pair<std::string, float>> frames;
    // The name check matters because `v` and its widgets belong to the boot scene and are gone
    // once the target scene is active.
    void AfterFrame() override {
      if (Engine::ActiveScene().Name() == "boot-test")
        frames.emplace_back(v->progressTxt->text, v->slider->value);
    }
  } drawn;
  drawn.v = &v;
  Engine::AddSystem(&drawn);
  const bool loaded = Engine::RunUntil(OnTarget, 30, kFrame);
  // The system lives on this function's stack and ASSERT_TRUE returns on failure, so it is taken
  // out first; otherwise the engine would keep a pointer to a dead object.
  Engine::RemoveSystem(&drawn);
  ASSERT_TRUE(loaded);

  // The bar only grows, reaches its end at 0.9 and shows 100% before the switch.
  ASSERT_GE(drawn.frames.size(), 3u);
  for (size_t i = 1; i < drawn.frames.size(); ++i)
    EXPECT_GE(drawn.frames[i].second, drawn.frames[i - 1].second);
  EXPECT_EQ(drawn.frames.back().first, "100%");
  EXPECT_FLOAT_EQ(drawn.frames.back().second, 1.0f);
}

TEST_F(SetupDefaultValueTest, LoadsWithoutBarOrLabel) {
  // The slider and label pointers stay null here, and the load must still get through.
  Boot({.withDisplays = false});
  EXPECT_TRUE(Engine::RunUntil(OnTarget, 60, kFrame));
}

TEST_F(SetupDefaultValueTest, UnknownSceneKeepsTheBootScreenWithOneError) {
  LogCapture log;
  Boot({.loadSceneName = "nowhere"});
  // 120 frames are 4 s, far beyond the 0.8 s wait, so a load tried again each frame would show up
  // as more than one error.
  Frames(120, kFrame);
  EXPECT_EQ(Engine::ActiveScene().Name(), "boot-test");
  EXPECT_TRUE(Scene::FindByName("Loading")->IsActiveSelf());
  EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  EXPECT_TRUE(log.ContainsSubstring("'nowhere'"));
}

}  // namespace
