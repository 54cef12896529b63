/*
 * Checks the text format on its own and then a live TimerUI, stepped frame by frame. A running
 * timer moves its time by the scaled frame time and redraws label and fill; a count-down that
 * reaches zero calls OnTimerComplete before it draws the final value and before it logs. Most
 * steps are 0.25 s, which a float holds exactly, so whole seconds are hit without rounding error.
 * Display fields changed on a live timer show after the next redraw, which the tests force with
 * AddTime(0).
 */
#include "game/ui/timer_ui.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

// The two formats round in opposite directions: 75.9 drops to 01:15, but 12.2 rises to 13, so a
// count-down in whole seconds shows 0 only once it is over. Minutes don't wrap into hours (6000 s
// is 100:00), and negative time shows as 0.
TEST(TimerFormatTest, MinutesAndSecondsOrWholeSecondsRoundedUp) {
  struct Case {
    float seconds;
    bool minutesSeconds;
    const char* text;
  };
  const Case cases[] = {
      {75.9f, true, "01:15"},  {6000, true, "100:00"}, {0, true, "00:00"},
      {59.99f, true, "00:59"}, {3, true, "00:03"},     {12.2f, false, "13"},
      {0.1f, false, "1"},      {0, false, "0"},        {-0.5f, false, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimerUI::FormatClock(c.seconds, c.minutesSeconds), c.text) << c.seconds;
}

class TimerUITest : public EngineTest {
 protected:
  // The fields are set while the object is inactive, so the timer starts from the values given
  // here and not from its defaults. A count-up begins at start too, not at 0.
  TimerUI& Timer(float start, bool countDown, bool autoStart = true) {
    SceneObject& o = Make("Timer");
    o.SetActive(false);
    auto* t = o.AddComponent<TimerUI>();
    t->timerText = o.AddComponent<Label>();
    t->timerFillImage = o.AddComponent<UiImage>();
    t->startTime = start;
    t->countDown = countDown;
    t->autoStart = autoStart;
    o.SetActive(true);
    Frames(1, 0);  // starts it without advancing
    return *t;
  }
  static const std::string& Text(const TimerUI& t) { return t.timerText->text; }
  static float Fill(const TimerUI& t) { return t.timerFillImage->fillAmount; }
};

TEST_F(TimerUITest, CountDownCompletesBeforeTheFinalZeroIsDrawn) {
  TimerUI& t = Timer(3, true);
  EXPECT_EQ(Text(t), "00:03");
  EXPECT_FLOAT_EQ(Fill(t), 1);

  std::string shownAtCompletion;
  bool loggedFirst = false;
  LogCapture log;
  t.OnTimerComplete = [&] {
    shownAtCompletion = Text(t);
    loggedFirst = log.Contains("Timer Complete!");
  };
  RunSeconds(1, 0.25f);
  EXPECT_EQ(Text(t), "00:02");
  RunSeconds(1, 0.25f);
  // One second is left of three, hence a fill of one third.
  EXPECT_EQ(Text(t), "00:01");
  EXPECT_NEAR(Fill(t), 1.0f / 3, 1e-4f);
  RunSeconds(1, 0.25f);
  EXPECT_EQ(shownAtCompletion, "00:00");  // drawn from 0.25 s, not yet from 0
  EXPECT_FALSE(loggedFirst);              // the log line comes last
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "Timer Complete!"));
  EXPECT_EQ(Text(t), "00:00");
  EXPECT_EQ(t.GetCurrentTime(), 0);
  EXPECT_FALSE(t.IsRunning());
  RunSeconds(1, 0.25f);
  EXPECT_EQ(t.GetCurrentTime(), 0);  // never below zero
  EXPECT_EQ(log.Count("Timer Complete!"), 1);
}

// In minutes and seconds both 0.25 and 0 read 00:00, which hides the order. Whole seconds round
// 0.25 up to 1, so the callback sees "1" and the redraw after it gives "0".
TEST_F(TimerUITest, CompletionRunsBeforeTheClockIsRedrawn) {
  TimerUI& t = Timer(1, true);
  t.showMinutesSeconds = false;
  t.AddTime(0);
  std::string shownAtCompletion;
  t.OnTimerComplete = [&] { shownAtCompletion = Text(t); };
  RunSeconds(1, 0.25f);
  EXPECT_EQ(shownAtCompletion, "1");
  EXPECT_EQ(Text(t), "0");
}

TEST_F(TimerUITest, CountUpShowsWholeSecondsAndAFullFillWithoutAStart) {
  TimerUI& t = Timer(0, false);
  t.showMinutesSeconds = false;
  t.AddTime(0);
  EXPECT_EQ(Text(t), "0");
  EXPECT_EQ(Fill(t), 1);  // a start time of 0 shows a full image
  // Six frames make 0.1 s, which rounds up to 1. With the 75 s below the clock stands at 75.1: 76
  // in whole seconds, but 01:15 once the minutes format rounds down.
  Frames(6, 1.0f / 60);
  EXPECT_EQ(Text(t), "1");
  RunSeconds(75, 0.25f);
  EXPECT_EQ(Text(t), "76");
  t.showMinutesSeconds = true;
  t.AddTime(0);
  EXPECT_EQ(Text(t), "01:15");
  EXPECT_EQ(Fill(t), 1);
}

TEST_F(TimerUITest, CountUpFillAndProgressStopAtTheReference) {
  TimerUI& t = Timer(10, false);
  t.SetTimerDuration(10);
  // The timer started at 10, so this takes it back to 0. Five seconds later it is at 5 of 10: half
  // the fill, 50 percent, 5 s remaining. At 15 s fill and percentage are capped.
  t.AddTime(-10);  // a count-up measured from 0 against a reference of 10
  RunSeconds(5, 0.25f);
  EXPECT_NEAR(Fill(t), 0.5f, 1e-4f);
  EXPECT_NEAR(t.GetProgressPercentage(), 50, 1e-3f);
  EXPECT_NEAR(t.GetRemainingTime(), 5, 1e-4f);
  RunSeconds(10, 0.25f);
  EXPECT_EQ(Fill(t), 1);
  EXPECT_EQ(t.GetProgressPercentage(), 100);
}

// Reset both returns to the start time and stops, so it needs StartTimer to go on. Pause keeps the
// time, and StartTimer continues from there: 1 s before the pause becomes 2 s after it.
TEST_F(TimerUITest, ResetPauseAndStart) {
  TimerUI& t = Timer(0, false);
  RunSeconds(2, 0.25f);
  t.ResetTimer();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(Text(t), "00:00");
  RunSeconds(2, 0.25f);
  EXPECT_EQ(t.GetCurrentTime(), 0);  // stays stopped at the start
  t.StartTimer();
  RunSeconds(1, 0.25f);
  EXPECT_FLOAT_EQ(t.GetCurrentTime(), 1);

  t.PauseTimer();
  RunSeconds(1, 0.25f);
  EXPECT_FLOAT_EQ(t.GetCurrentTime(), 1);
  t.StartTimer();  // clears the pause
  EXPECT_FALSE(t.IsPaused());
  RunSeconds(1, 0.25f);
  EXPECT_FLOAT_EQ(t.GetCurrentTime(), 2);

  Time::SetScale(0);  // scaled time: a paused game stops the clock
  RunSeconds(1, 0.25f);
  EXPECT_FLOAT_EQ(t.GetCurrentTime(), 2);
}

// AddTime neither clamps nor completes: 5 - 7 leaves -2 on a timer that still runs. The next
// frame's update finds it at or below zero, sets it to 0 and completes.
TEST_F(TimerUITest, TakingTimeOffACountDownCompletesOnTheNextFrame) {
  TimerUI& t = Timer(5, true);
  LogCapture log;
  t.AddTime(-7);
  EXPECT_FLOAT_EQ(t.GetCurrentTime(), -2);
  EXPECT_FALSE(log.Contains("Timer Complete!"));
  EXPECT_TRUE(t.IsRunning());
  Frames(1, 0.25f);
  EXPECT_TRUE(log.Contains("Timer Complete!"));
  EXPECT_EQ(t.GetCurrentTime(), 0);
}

// The first timer holds Instance, and a later one removes its whole object, not just the
// component. Destroying the holder sets Instance back to null, so the third timer can claim it as
// soon as it is added.
TEST_F(TimerUITest, ASecondTimerRemovesItself) {
  TimerUI& first = Timer(0, false);
  SceneObject& other = Make("Other Timer");
  other.AddComponent<TimerUI>();
  Frames(1);
  EXPECT_EQ(TimerUI::Instance, &first);
  EXPECT_EQ(Scene::FindByName("Other Timer"), nullptr);

  Destroy(first.Object());
  Frames(1);
  EXPECT_EQ(TimerUI::Instance, nullptr);
  SceneObject& third = Make("Third Timer");
  auto* t = third.AddComponent<TimerUI>();
  EXPECT_EQ(TimerUI::Instance, t);  // the gone timer no longer counts
}

TEST_F(TimerUITest, ShowTimerSwitchesThePanelElseTheLabel) {
  TimerUI& t = Timer(0, false);
  SceneObject& label = Make("Label");
  // The label moves to an object of its own, because hiding the timer's object would switch off
  // the timer as well.
  t.timerText = label.AddComponent<Label>();
  t.ShowTimer(false);
  EXPECT_FALSE(label.IsActiveSelf());
  SceneObject& panel = Make("Panel");
  t.timerPanel = &panel;
  t.ShowTimer(false);
  EXPECT_FALSE(panel.IsActiveSelf());
  t.ShowTimer(true);
  EXPECT_TRUE(panel.IsActiveSelf());
  // With a panel set, the label is no longer touched: it stays hidden from the first call even
  // though the timer is shown again.
  EXPECT_FALSE(label.IsActiveSelf());
}

}  // namespace
