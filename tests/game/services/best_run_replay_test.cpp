// The best run is saved from the session recording when a run sets a new best time (and only
// then), marked with the frame where that run began, and plays back into the state it was
// saved in.
#include "game/services/best_run_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/replay_player.h"
#include "engine/replay_recorder.h"
#include "engine/ui.h"
#include "game/services/time_leaderboard_manager.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The time tracker, and two buttons that start and end a run the way the menus do.
class BestRunReplayTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = fs::path(testing::TempDir()) /
           ("best-run-replay-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    BestRunReplay::Track(nullptr);
    BestRunReplay::SetWatcher(nullptr);
    EngineTest::TearDown();
    fs::remove_all(dir_);
  }

  static void BuildScene() {
    SceneObject& tracker = Make("tracker");
    tracker.AddComponent<TimeLeaderboardManager>();
    SceneObject& canvas = Make("canvas");
    canvas.AddComponent<Canvas>();
    const auto button = [&canvas](const char* name, Vec2 anchor, void (*fn)()) {
      SceneObject& o = canvas.CreateChild(name);
      o.AddComponent<UiRect>()->Place(anchor, {200, 200}, {0, 0});
      auto* b = o.AddComponent<Button>();
      b->targetImage = o.AddComponent<UiImage>();
      b->AddListener(&o, fn);
    };
    button("start", {0.25f, 0.5f}, [] { TimeLeaderboardManager::Instance()->StartTimeTracking(); });
    button("stop", {0.75f, 0.5f}, [] { TimeLeaderboardManager::Instance()->StopTimeTracking(); });
  }

  // A run of `frames` frames between a tap on start and a tap on stop; returns the frame the
  // run began in.
  int64_t PlayRun(int frames) {
    UiInput::Tap({480, 540});
    platform_.Run(1);
    const int64_t start = recorder_.FramesRecorded();
    platform_.Run(frames);
    UiInput::Tap({1440, 540});
    platform_.Run(1);
    platform_.Run(10);  // the menus between runs
    return start;
  }

  void StartRecording() {
    LocalPrefs::Open((dir_ / "prefs.json").string());
    Random::Seed(8);
    BuildScene();
    recorder_.Start(8, {}, ReplayRecorder::ReadDataFiles(dir_.string()));
    BestRunReplay::Track(&recorder_);
    platform_.afterFrame = [this] {
      recorder_.AfterFrame();
      BestRunReplay::AfterFrame();
    };
  }

  fs::path dir_;
  ReplayRecorder recorder_;
  HeadlessPlatform platform_;
};

TEST_F(BestRunReplayTest, ANewBestSavesTheRecordingMarkedWithTheRunsStartAndAWorseOneDoesNot) {
  StartRecording();
  const fs::path file = dir_ / "best-run.rfreplay";
  ASSERT_EQ(BestRunReplay::Path(), file.string());
  platform_.Run(10);
  PlayRun(60);
  ASSERT_TRUE(fs::exists(file));
  const std::string first = ReadFile(file);

  PlayRun(20);  // shorter: no new best
  EXPECT_EQ(ReadFile(file), first);

  const int64_t bestStart = PlayRun(90);
  const int64_t bestEnd = recorder_.FramesRecorded() - 10;
  platform_.Run(30);
  recorder_.Stop();

  Replay best;
  std::string error;
  ASSERT_TRUE(Replay::Load(file.string(), best, error)) << error;
  EXPECT_EQ(best.runStart, bestStart);
  EXPECT_EQ(best.FrameCount(), bestEnd);
  // What a viewer shows: the time that run set, and when.
  EXPECT_NEAR(best.bestSeconds, 3.0f, 0.1f);
  EXPECT_NEAR(static_cast<double>(best.bestAt), static_cast<double>(std::time(nullptr)), 60.0);
  EXPECT_EQ(std::count_if(fs::directory_iterator(dir_), fs::directory_iterator(),
                          [](const fs::directory_entry& e) {
                            return e.path().filename().string().front() == '.';
                          }),
            0)
      << "no temporary file left behind";

  // Played back from the same start, it ends in the state the new best was saved in.
  Engine::Reset();
  LocalPrefs::Close();
  LocalPrefs::DeleteAll();
  Random::Seed(best.seed);
  BuildScene();
  ReplayPlayer player(best);
  player.Start();
  HeadlessPlatform replay;
  replay.frameTime = [&player] { return player.NextFrameTime(); };
  replay.Run(player.FrameCount());
  player.Stop();
  EXPECT_TRUE(player.Verify(error)) << error;
  EXPECT_NEAR(TimeLeaderboardManager::Instance()->GetBestTime(), 3.0f, 0.1f);
}

TEST_F(BestRunReplayTest, WatchingNeedsARecordingAndAWatcher) {
  StartRecording();
  std::string watched;
  BestRunReplay::SetWatcher([&watched](const std::string& path) {
    watched = path;
    return true;
  });
  EXPECT_FALSE(BestRunReplay::Available());
  EXPECT_FALSE(BestRunReplay::Watch());
  PlayRun(30);
  recorder_.Stop();
  EXPECT_TRUE(BestRunReplay::Available());
  EXPECT_TRUE(BestRunReplay::Watch());
  EXPECT_EQ(watched, BestRunReplay::Path());
  BestRunReplay::SetWatcher(nullptr);
  EXPECT_FALSE(BestRunReplay::Available());
  EXPECT_FALSE(BestRunReplay::Watch());
}

TEST_F(BestRunReplayTest, AStoppedRecordingSavesNoBestRun) {
  StartRecording();
  recorder_.Stop();  // as at its size limit
  LogCapture log;
  PlayRun(30);
  PlayRun(40);
  EXPECT_FALSE(fs::exists(dir_ / "best-run.rfreplay"));
  EXPECT_EQ(log.Count("The best run is not recorded: the session recording has stopped"), 1);
}

TEST(BestRunCaptionTest, SaysItIsAReplayAndOfABestRunItsTimeAndDay) {
  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  Replay replay;
  EXPECT_EQ(BestRunReplay::WatchCaption(replay), "REPLAY");
  replay.bestSeconds = 83.9f;
  replay.bestAt = 1766568600;  // 24 Dec 2025, 09:30 UTC
  EXPECT_EQ(BestRunReplay::WatchCaption(replay), "REPLAY \u00b7 BEST RUN 01:23 \u00b7 24 Dec 2025");
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
