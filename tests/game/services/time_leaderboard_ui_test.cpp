/*
 * Plays short runs on a TimeLeaderboardManager and checks what a TimeLeaderboardUI on a canvas
 * makes of them: two labels, a notice and a button. The tracker reports a record through the
 * static event OnNewBestTime, to which the display subscribes, while the current time is polled
 * from the tracker frame by frame. SetUp wires the display but runs no frame, so a test can still
 * change the references or the configuration before its first Frames call.
 */
#include "game/services/time_leaderboard_ui.h"

#include <gtest/gtest.h>

#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "game/services/game_service_ids.h"
#include "game/services/time_leaderboard_manager.h"
#include "tests/game/services/services_test_support.h"
#include "tests/support/ui_driver.h"

namespace {

using services_test::ServicesTest;

class BestTimeDisplayTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    platform->authenticated = true;
    tracker = Make("Tracker").AddComponent<TimeLeaderboardManager>();

    SceneObject& canvas = Make("Canvas");
    canvas.AddComponent<Canvas>();
    best = Make("Best", &canvas).AddComponent<Label>();
    best->text = "unset";
    current = Make("Current", &canvas).AddComponent<Label>();
    notice = &Make("Notice", &canvas);
    SceneObject& buttonObject = Make("LeaderboardButton", &canvas);
    buttonObject.AddComponent<UiRect>()->Place({0.5f, 0.5f}, {200, 100});
    button = buttonObject.AddComponent<Button>();
    buttonObject.AddComponent<UiImage>();

    ui = Make("Display", &canvas).AddComponent<TimeLeaderboardUI>();
    ui->bestTimeText = best;
    ui->currentTimeText = current;
    ui->newBestTimeNotification = notice;
    ui->showLeaderboardButton = button;
  }
  // The event is static and outlives the scene, so handlers left in it would carry over into the
  // next test.
  void TearDown() override {
    TimeLeaderboardManager::OnNewBestTime->Clear();
    ServicesTest::TearDown();
  }

  // Ends a run of a chosen length without simulating it: the time is written between start and
  // stop, so the stop judges exactly this value.
  void EndRunOf(float seconds) {
    tracker->StartTimeTracking();
    tracker->currentSessionTime = seconds;
    tracker->StopTimeTracking();
  }

  TimeLeaderboardManager* tracker = nullptr;
  TimeLeaderboardUI* ui = nullptr;
  Label* best = nullptr;
  Label* current = nullptr;
  SceneObject* notice = nullptr;
  Button* button = nullptr;
};

TEST_F(BestTimeDisplayTest, ShowsDashesWithoutARecordAndTheRecordOtherwise) {
  Frames(1);
  EXPECT_EQ(best->text, "--:--");
  EXPECT_FALSE(notice->IsActiveSelf());
  // Fractions are dropped, not rounded: 125.9 s is 2 minutes and 5 whole seconds.
  EndRunOf(125.9f);
  EXPECT_EQ(best->text, "02:05");
  EXPECT_TRUE(notice->IsActiveSelf());
}

TEST_F(BestTimeDisplayTest, TheCurrentTimeFollowsTheRunAndKeepsItsLastValue) {
  tracker->StartTimeTracking();
  // 3670 frames of 1/60 s make about 61.17 s. The ten extra frames keep the sum clear of the 61 s
  // boundary, where float error could tip the text.
  Frames(60 * 61 + 10);
  EXPECT_EQ(current->text, "01:01");
  tracker->StopTimeTracking();
  Frames(120);
  EXPECT_EQ(current->text, "01:01");
}

// The clock's text is made once a second; a label written by anyone else meanwhile, or a
// clock set back, is still shown right at the next frame.
TEST_F(BestTimeDisplayTest, TheCurrentTimeIsRightAfterOthersWriteTheLabelOrTheClockResets) {
  tracker->currentSessionTime = 5.2f;
  Frames(1);
  EXPECT_EQ(current->text, "00:05");
  current->text = "elsewhere";
  Frames(1);
  EXPECT_EQ(current->text, "00:05");
  tracker->currentSessionTime = 0.4f;
  Frames(1);
  EXPECT_EQ(current->text, "00:00");
}

TEST_F(BestTimeDisplayTest, TheNoticeHidesItsDurationAfterTheLastRecord) {
  Frames(1);
  EndRunOf(10);
  RunSeconds(1);
  EndRunOf(20);  // a second record one second later restarts the count
  // Now 3.5 s after the first record but only 2.5 s after the second; the next 0.6 s brings the
  // second to 3.1 s, past its 3 s.
  RunSeconds(2.5f);
  EXPECT_TRUE(notice->IsActiveSelf()) << "hidden 3 s after the first record";
  RunSeconds(0.6f);
  EXPECT_FALSE(notice->IsActiveSelf());
}

// The notice counts scaled time: ten real seconds at scale 0 use up none of its 3 s, and the full
// duration is still left afterwards.
TEST_F(BestTimeDisplayTest, TheNoticeStandsStillWhileTimeIsStopped) {
  Frames(1);
  EndRunOf(10);
  Time::SetScale(0);
  RunSeconds(10);
  EXPECT_TRUE(notice->IsActiveSelf());
  Time::SetScale(1);
  RunSeconds(3.1f);
  EXPECT_FALSE(notice->IsActiveSelf());
}

// The platform records which board was requested, so the check shows that the game's own id was
// translated to the configured one.
TEST_F(BestTimeDisplayTest, TheButtonOpensTheBestTimeLeaderboard) {
  GameServices::GameServiceManager::LeaderboardsConfigAsset.Get() =
      GameServices::LeaderboardsConfig{
          {{GameServiceIds::leaderboard_best_time_ever, "board-id", ""}}};
  Frames(1);
  ASSERT_TRUE(PressButton("LeaderboardButton"));
  EXPECT_EQ(platform->leaderboardScreens, (std::vector<std::string>{"board-id"}));
}

TEST_F(BestTimeDisplayTest, DestroyedItLeavesTheEventAndTheButton) {
  Frames(1);
  ASSERT_TRUE(TimeLeaderboardManager::OnNewBestTime->Contains(ui));
  Destroy(ui->Object());
  Frames(1);
  EXPECT_FALSE(TimeLeaderboardManager::OnNewBestTime->HasSubscribers());
  EXPECT_EQ(button->ListenerCount(), 0u);
  EndRunOf(10);  // no handler of the gone display runs
}

TEST_F(BestTimeDisplayTest, UnsetReferencesSwitchTheirPartOff) {
  ui->bestTimeText = nullptr;
  ui->currentTimeText = nullptr;
  ui->newBestTimeNotification = nullptr;
  ui->showLeaderboardButton = nullptr;
  Frames(1);
  EndRunOf(10);
  Frames(1);
  EXPECT_EQ(best->text, "unset");
  EXPECT_EQ(button->ListenerCount(), 0u);
}

}  // namespace
