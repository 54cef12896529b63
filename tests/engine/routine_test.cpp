/*
 * Checks when coroutines started on a component run, resume and stop as frames are stepped, along
 * with delayed calls, frame time and event subscriptions. Host's routines push numbers into marks
 * at known points, so a test reads their progress from that vector. SetUp leaves each RoutineTest
 * a host that has already been through one frame; EventTest needs no fixture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

class Host : public Component {
 public:
  std::vector<int> marks;
  int physicsSteps = 0;
  void OnPhysicsStep() override { ++physicsSteps; }

  Routine WaitThenMark(float seconds) {
    marks.push_back(0);
    co_await Wait(seconds);
    marks.push_back(1);
  }
  // The number is pushed after the wait, so marks gains one entry per completed wait, beginning
  // with 1, and stays empty while the first wait is pending.
  Routine Loop(float seconds) {
    for (int i = 1;; ++i) {
      co_await Wait(seconds);
      marks.push_back(i);
    }
  }
  Routine Realtime(float seconds) {
    co_await WaitRealtime(seconds);
    marks.push_back(1);
  }
  Routine EndOfFrameMark() {
    co_await EndOfFrame();
    marks.push_back(static_cast<int>(Time::Frame()));
  }
};

class RoutineTest : public EngineTest {
 protected:
  Host* host = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    host = Make("host").AddComponent<Host>();
    Frames(1);
  }
};

TEST_F(RoutineTest, RunsAtOnceToTheFirstWaitAndResumesWhenDue) {
  host->StartRoutine(host->WaitThenMark(0.5f));
  EXPECT_EQ(host->marks, (std::vector<int>{0}));
  // 49 steps of 0.01 s leave the 0.5 s wait just short; the single frame that follows reaches it.
  RunSeconds(0.49f, 0.01f);
  EXPECT_EQ(host->marks.size(), 1u);
  Frames(1, 0.01f);
  EXPECT_EQ(host->marks, (std::vector<int>{0, 1}));
}

TEST_F(RoutineTest, ZeroWaitEndsAtTheNextFrame) {
  host->StartRoutine(host->WaitThenMark(0));
  EXPECT_EQ(host->marks.size(), 1u);
  Frames(1);
  EXPECT_EQ(host->marks.size(), 2u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaitsAndPhysicsButNotRealtime) {
  host->StartRoutine(host->WaitThenMark(0.1f));
  auto* other = Make("other").AddComponent<Host>();
  other->StartRoutine(other->Realtime(0.1f));
  Frames(1);
  const int steps = host->physicsSteps;
  Time::SetScale(0);
  RunSeconds(1.0f);
  EXPECT_EQ(host->marks.size(), 1u);
  EXPECT_EQ(other->marks.size(), 1u);
  EXPECT_EQ(host->physicsSteps, steps);
  Time::SetScale(1);
  RunSeconds(0.2f);
  EXPECT_EQ(host->marks.size(), 2u);
}

TEST_F(RoutineTest, StoppedRoutineStartedAgainResumesAtOnceAfterItsWait) {
  Routine r = host->StartRoutine(host->Loop(10));
  Frames(1);
  host->StopRoutine(r);
  EXPECT_FALSE(r.IsRunning());
  RunSeconds(20);
  EXPECT_TRUE(host->marks.empty()) << "a stopped routine does not run";
  // Restarting continues after the co_await, which pushes 1 and begins a fresh 10 s wait: 9.9 s is
  // too short for the second mark, 10.1 s is enough.
  host->StartRoutine(r);
  EXPECT_EQ(host->marks, (std::vector<int>{1})) << "resumes at once, skipping the rest of the wait";
  RunSeconds(9.9f);
  EXPECT_EQ(host->marks.size(), 1u);
  RunSeconds(0.2f);
  EXPECT_EQ(host->marks, (std::vector<int>{1, 2}));
}

TEST_F(RoutineTest, RoutinesDieWithDeactivationButNotWithDisabling) {
  Routine r = host->StartRoutine(host->Loop(0.1f));
  host->SetEnabled(false);
  // 0.15 s covers one 0.1 s wait but not two, hence exactly one mark.
  RunSeconds(0.15f);
  EXPECT_EQ(host->marks.size(), 1u) << "a disabled component's routine keeps running";
  host->Object().SetActive(false);
  EXPECT_FALSE(r.IsRunning());
  host->Object().SetActive(true);
  RunSeconds(1);
  EXPECT_EQ(host->marks.size(), 1u) << "deactivation stopped it for good";
}

TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrame) {
  // The Frames(1) below runs as frame next, and the first of the later Frames(2) as next + 1.
  // Starter starts the routine in that one, so a resume delayed by a frame would record next + 2.
  const int64_t next = Time::Frame() + 1;
  auto* h = Make("h").AddComponent<Host>();
  Frames(1);  // start h
  h->marks.clear();
  struct Starter : Component {
    Host* target;
    void OnFrame() override {
      if (!done) target->StartRoutine(target->EndOfFrameMark());
      done = true;
    }
    bool done = false;
  };
  auto* s = Make("s").AddComponent<Starter>();
  s->target = h;
  Frames(2);
  EXPECT_EQ(h->marks, (std::vector<int>{static_cast<int>(next + 1)}));
}

TEST_F(RoutineTest, DelayedCallsRunOnceAndCanBeCancelledByName) {
  int runs = 0;
  host->CallLater("a", 0.2f, [&] { ++runs; });
  // Adds 10 so that a call that escaped cancellation would give 11 instead of 1.
  host->CallLater("b", 0.2f, [&] { runs += 10; });
  host->CancelCall("b");
  EXPECT_TRUE(host->IsCallPending("a"));
  RunSeconds(0.3f);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(host->IsCallPending("a"));
  host->CallLater("a", 0.2f, [&] { ++runs; });
  Destroy(host->Object());
  RunSeconds(0.5f);
  EXPECT_EQ(runs, 1) << "calls are cancelled with their object";
}

TEST_F(RoutineTest, TimeDeltaIsScaledAndCapped) {
  Time::SetScale(0.5f);
  Frames(1, 1.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledDelta(), Time::MaxDelta());
  EXPECT_FLOAT_EQ(Time::Delta(), Time::MaxDelta() * 0.5f);
}

TEST(EventTest, HandlerMayUnsubscribeWhileRaisedAndDuplicatesActLikeADelegateList) {
  Event<int> e;
  int a = 0, b = 0;
  int ownerA = 0, ownerB = 0;
  e.Add(&ownerA, [&](int v) {
    a += v;
    e.Remove(&ownerA);
  });
  e.Add(&ownerB, [&](int v) { b += v; });
  e.Add(&ownerB, [&](int v) { b += v; });
  e.Raise(1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2) << "every handler of the snapshot runs";
  e.Raise(1);
  EXPECT_EQ(a, 1);
  // Takes off one of ownerB's two handlers: b is 4 after two raises, and the third adds only 1.
  // The second Remove clears the other.
  e.Remove(&ownerB);
  e.Raise(1);
  EXPECT_EQ(b, 5);
  e.Remove(&ownerB);
  EXPECT_FALSE(e.HasSubscribers());
}

}  // namespace
