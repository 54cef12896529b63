#include "game/core/setup_default_value.h"

#include <gtest/gtest.h>

#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "game/core/global_value.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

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
    Time::SetTargetFrameRate(30);
    EngineTest::TearDown();
  }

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
  const Case cases[] = {
      {0.0f, 0.0f, "0%"},   {0.45f, 0.5f, "50%"},         {0.3f, 1.0f / 3.0f, "33%"},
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
  Frames(1, kDt);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_FALSE(LocalPrefs::HasKey("GemsAll"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Global Value: 2"));
}

TEST_F(SetupDefaultValueTest, ClearFlagReplacesTheWalletOnce) {
  LocalPrefs::SetInt("GemsAll", 55);
  LocalPrefs::SetInt("allDataClear", 1);
  Boot();
  Frames(1, kDt);
  EXPECT_EQ(GlobalValue::GemsAll(), 10) << "replaced, not added";
  EXPECT_TRUE(LocalPrefs::HasKey("allDataClear"));
  EXPECT_EQ(LocalPrefs::GetInt("allDataClear", -1), 0);

  GlobalValue::SetGemsAll(77);
  Boot();
  Frames(1, kDt);
  EXPECT_EQ(GlobalValue::GemsAll(), 77);
}

TEST_F(SetupDefaultValueTest, FrameRateChoice) {
  for (auto [fps, expected] : {std::pair{FPSType::FPS_60, 60}, std::pair{FPSType::FPS_30, 30}}) {
    SCOPED_TRACE(expected);
    Boot({.fps = fps});
    Frames(1, kDt);
    EXPECT_EQ(Time::TargetFrameRate(), expected);
  }
}

TEST_F(SetupDefaultValueTest, ShowsTheBootScreenThenLoadsWithProgress) {
  Scenes::SetBackgroundFrames(6);
  SetupDefaultValue& v = Boot();
  Frames(1, kDt);
  SceneObject* panel = v.loadSceneObj;
  EXPECT_FALSE(panel->IsActiveSelf()) << "hidden for the show time";

  // 0.8 s of scaled time at 1/30 s per frame.
  Frames(23, kDt);
  EXPECT_FALSE(panel->IsActiveSelf());
  Frames(1, kDt);
  ASSERT_TRUE(panel->IsActiveSelf());

  // Until the switch, each frame shows the load's progress as it was when the frame's
  // routines ran; the bar reaches its end at 0.9.
  std::vector<std::string> texts;
  float lastBar = 0;
  while (!OnTarget() && texts.size() < 20) {
    texts.push_back(v.progressTxt->text);
    EXPECT_GE(v.slider->value, lastBar);
    lastBar = v.slider->value;
    Frames(1, kDt);
  }
  ASSERT_TRUE(OnTarget());
  EXPECT_EQ(texts.front(), "0%");
  EXPECT_EQ(texts.back(), "100%");
  EXPECT_FLOAT_EQ(lastBar, 1.0f);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "50%"), texts.end());
}

TEST_F(SetupDefaultValueTest, LoadsWithoutBarOrLabel) {
  Boot({.withDisplays = false});
  EXPECT_TRUE(Engine::RunUntil(OnTarget, 60, kDt));
}

TEST_F(SetupDefaultValueTest, UnknownSceneKeepsTheBootScreenWithOneError) {
  LogCapture log;
  Boot({.loadSceneName = "nowhere"});
  Frames(120, kDt);
  EXPECT_EQ(Engine::ActiveScene().Name(), "boot-test");
  EXPECT_TRUE(Scene::FindByName("Loading")->IsActiveSelf());
  EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  EXPECT_TRUE(log.ContainsSubstring("'nowhere'"));
}

}  // namespace
