/*
 * Checks how a run's time becomes a record. Tests let frames add up the session time or set it
 * directly, then stop the tracker, which compares it with the stored best. A longer, finite time
 * is saved in LocalPrefs, sent to the backend in milliseconds and announced through OnNewBestTime
 * in whole seconds. The fake backend and the `raised` list keep what arrived, so tests that make
 * several runs clear both in between. The time formatting is checked apart, without an engine or a
 * tracker.
 */
#include "game/services/time_leaderboard_manager.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/local_prefs.h"
#include "game/services/game_service_ids.h"
#include "tests/game/services/services_test_support.h"

namespace {

using services_test::ServicesTest;

class BestTimeTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    platform->authenticated = true;
    tracker = Make("Tracker").AddComponent<TimeLeaderboardManager>();
    TimeLeaderboardManager::OnNewBestTime->Add(this, [this](int32_t s) { raised.push_back(s); });
  }
  void TearDown() override {
    // The event belongs to the class rather than to this tracker, and the handler captures the
    // fixture. Left in place, it could be called after the fixture is destroyed.
    TimeLeaderboardManager::OnNewBestTime->Clear();
    ServicesTest::TearDown();
  }

  // Ends a run of exactly `seconds`.
  void EndRunOf(float seconds) {
    // Tracking has to be on before the stop, since stopping an idle tracker checks nothing. No
    // frame runs between these calls, so the time stays exactly as set.
    tracker->StartTimeTracking();
    tracker->currentSessionTime = seconds;
    tracker->StopTimeTracking();
  }

  TimeLeaderboardManager* tracker = nullptr;
  std::vector<int32_t> raised;
};

TEST_F(BestTimeTest, ARecordIsStoredReportedInMillisecondsAndAnnounced) {
  LogCapture log;
  EndRunOf(65.4321f);
  EXPECT_FLOAT_EQ(LocalPrefs::GetFloat("BestTimeSeconds"), 65.4321f);
  // Not dirty means the record was also saved, not just set in memory.
  EXPECT_FALSE(LocalPrefs::IsDirty());
  ASSERT_EQ(platform->scores.size(), 1u);
  EXPECT_EQ(platform->scores[0].first, GameServiceIds::leaderboard_best_time_ever);
  // 65.4321 s is 65432.1 ms, which rounds to 65432. The event carries 65 and the log shows two
  // decimals.
  EXPECT_EQ(platform->scores[0].second, 65432);
  EXPECT_EQ(raised, (std::vector<int32_t>{65}));
  EXPECT_TRUE(log.Contains("TimeLeaderboardManager: Session ended with time: 65.43 seconds"));
  EXPECT_TRUE(log.Contains(
      "TimeLeaderboardManager: New best time! 65.43 seconds (previous: 0.00 seconds)"));
  EXPECT_TRUE(log.ContainsSubstring("65432 ms"));
}

TEST_F(BestTimeTest, AnEqualOrShorterRunIsNoRecord) {
  EndRunOf(30);
  platform->scores.clear();
  raised.clear();
  LogCapture log;
  EndRunOf(30);
  EndRunOf(12);
  EXPECT_TRUE(platform->scores.empty());
  EXPECT_TRUE(raised.empty());
  EXPECT_FLOAT_EQ(tracker->GetBestTime(), 30);
  EXPECT_TRUE(log.Contains("TimeLeaderboardManager: Time 30.00s didn't beat best time of 30.00s"));
  // A time that is no number would be a record no run could ever beat.
  EndRunOf(std::numeric_limits<float>::infinity());
  // Infinity is greater than 30 and would pass a plain comparison, while NaN fails every ordered
  // one, so the two values test different cases.
  EndRunOf(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(platform->scores.empty());
  EXPECT_FLOAT_EQ(tracker->GetBestTime(), 30);
}

TEST_F(BestTimeTest, RoundingGoesToTheNearestAndTiesToEven) {
  struct Case {
    float seconds;
    int64_t milliseconds;
    int32_t announced;
  };
  // 0.0005 s is half a millisecond and goes to the even 0, yet it still counts as a record because
  // it is above zero. 12.5 and 13.5 are ties in seconds, giving 12 and 14. 14499.6 ms is no tie
  // and rounds up to 14500.
  for (const Case& c : {Case{0.0005f, 0, 0}, Case{12.5f, 12500, 12}, Case{13.5f, 13500, 14},
                        Case{14.4996f, 14500, 14}}) {
    SCOPED_TRACE(c.seconds);
    LocalPrefs::DeleteAll();
    platform->scores.clear();
    raised.clear();
    EndRunOf(c.seconds);
    ASSERT_EQ(platform->scores.size(), 1u);
    EXPECT_EQ(platform->scores[0].second, c.milliseconds);
    EXPECT_EQ(raised, (std::vector<int32_t>{c.announced}));
  }
  EXPECT_EQ(TimeLeaderboardManager::RoundToEven(2.5f), 2);
  EXPECT_EQ(TimeLeaderboardManager::RoundToEven(-2.5f), -2);
  // 3e10 is beyond the int32_t range, where a plain cast from float is undefined, so the result is
  // held at the maximum.
  EXPECT_EQ(TimeLeaderboardManager::RoundToEven(3e10f), INT32_MAX);  // too long a run
}

TEST_F(BestTimeTest, StoppingTwiceChecksOnce) {
  LogCapture log;
  EndRunOf(5);
  tracker->StopTimeTracking();
  EXPECT_EQ(platform->scores.size(), 1u);
  // The score count alone would not show a second check: 5 s doesn't beat the 5 s just stored, so
  // nothing more would be reported. The log line is what tells them apart.
  EXPECT_EQ(log.Count("TimeLeaderboardManager: Session ended with time: 5.00 seconds"), 1);
}

TEST_F(BestTimeTest, TimeRunsInScaledFramesWhileTrackedAndNotPaused) {
  Frames(1);
  tracker->PauseTimeTracking();
  tracker->StartTimeTracking();  // the pause flag stays set
  EXPECT_EQ(tracker->currentSessionTime, 0);
  Frames(30);
  EXPECT_EQ(tracker->currentSessionTime, 0);
  tracker->ResumeTimeTracking();
  Frames(30);
  // Thirty frames make half a second. At half scale the next thirty add only 0.25, which gives
  // 0.75.
  EXPECT_NEAR(tracker->currentSessionTime, 0.5f, 1e-4f);
  Time::SetScale(0.5f);
  Frames(30);
  EXPECT_NEAR(tracker->currentSessionTime, 0.75f, 1e-4f);
  tracker->ResetTimeTracking();
  EXPECT_EQ(tracker->currentSessionTime, 0);
  EXPECT_FALSE(tracker->IsTrackingTime());
  EXPECT_FALSE(tracker->IsPaused());
  Frames(10);
  EXPECT_EQ(tracker->currentSessionTime, 0);
}

TEST_F(BestTimeTest, AFailedReportKeepsTheRecord) {
  // The backend still receives the score but answers that it failed. The local record must not
  // depend on that answer.
  platform->scoreAnswer = false;
  LogCapture log;
  EndRunOf(20);
  EXPECT_FLOAT_EQ(tracker->GetBestTime(), 20);
  EXPECT_TRUE(log.ContainsSubstring("20000 ms was not reported"));
}

TEST_F(BestTimeTest, ASecondManagerDestroysItselfAndTheFirstSurvivesLoads) {
  Frames(1);
  ASSERT_EQ(TimeLeaderboardManager::Instance(), tracker);
  // No scene is loaded in this test. Being in the kept scene is what stands for surviving a load.
  EXPECT_EQ(tracker->Object().GetScene(), &Engine::KeptScene());
  SceneObject& second = Make("Second");
  second.AddComponent<TimeLeaderboardManager>();
  Frames(1);
  EXPECT_EQ(TimeLeaderboardManager::Instance(), tracker);
  // The whole object goes, not just the extra component, so it is looked up by name instead of
  // through `second`, which no longer refers to a living object.
  EXPECT_EQ(Scene::FindByName("Second"), nullptr);
}

TEST_F(BestTimeTest, ShowTimeLeaderboardOpensItsOwnBoard) {
  GameServices::GameServiceManager::LeaderboardsConfigAsset.Get() =
      GameServices::LeaderboardsConfig{
          {{GameServiceIds::leaderboard_best_time_ever, "board-id", ""}}};
  tracker->ShowTimeLeaderboard();
  // The backend gets the configured id, not the key the manager looks it up by.
  EXPECT_EQ(platform->leaderboardScreens, (std::vector<std::string>{"board-id"}));
}

// The simple form drops fractions, so 59.99 stays at 00:59. It has no hours, so 3725 s gives 62
// minutes and 5 seconds, and the minutes may grow to three digits. Negative times show as zero.
TEST(FormatTimeTest, MinutesAndSecondsOrTheFullClock) {
  EXPECT_EQ(TimeLeaderboardManager::FormatTimeSimple(59.99f), "00:59");
  EXPECT_EQ(TimeLeaderboardManager::FormatTimeSimple(3725), "62:05");
  EXPECT_EQ(TimeLeaderboardManager::FormatTimeSimple(6000), "100:00");
  EXPECT_EQ(TimeLeaderboardManager::FormatTimeSimple(0), "00:00");
  EXPECT_EQ(TimeLeaderboardManager::FormatTimeSimple(-3), "00:00");
  EXPECT_EQ(TimeLeaderboardManager::FormatTime(3725.5f), "01:02:05.500");
  EXPECT_EQ(TimeLeaderboardManager::FormatTime(0.25f), "00:00:00.250");
  // A fraction that rounds up to a full second carries into the seconds.
  EXPECT_EQ(TimeLeaderboardManager::FormatTime(59.9999f), "00:01:00.000");
}

}  // namespace
