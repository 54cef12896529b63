/*
 * Checks the queue that carries calls from other threads to the thread running a world's frame.
 * Post adds a call, and RunPending runs on the calling thread what was waiting when it began. Each
 * world has its own queue: a plain Post uses the current world's, while a Target taken with Here
 * keeps pointing at the world it was taken in. The fixture empties the main world's queue around
 * each test, since it is shared static state.
 */
#include "engine/main_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace {

class MainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThread::Clear(); }
  void TearDown() override { MainThread::Clear(); }
};

TEST_F(MainThreadTest, CallsPostedFromOtherThreadsRunOnceOnTheCallerInPostOrder) {
  constexpr int kThreads = 6;
  constexpr int kPosts = 300;
  std::vector<std::vector<int>> ran(kThreads);
  std::vector<std::thread::id> runners;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // t and i are copied because the call runs after both loops have ended. The vectors are
        // captured by reference without a lock, as only the thread in RunPending touches them.
        MainThread::Post([&, t, i] {
          ran[t].push_back(i);
          runners.push_back(std::this_thread::get_id());
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  // 6 threads with 300 posts each leave 1800 calls waiting.
  EXPECT_EQ(MainThread::PendingCount(), static_cast<size_t>(kThreads * kPosts));
  EXPECT_TRUE(runners.empty());  // nothing runs before the frame asks

  MainThread::RunPending();
  EXPECT_EQ(MainThread::PendingCount(), 0u);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(ran[t].size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(ran[t][i], i);
  }
  for (const auto id : runners) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(MainThreadTest, ACallPostedWhileRunningWaitsForTheNextFrame) {
  std::vector<int> order;
  MainThread::Post([&] {
    order.push_back(1);
    MainThread::Post([&] { order.push_back(3); });
    MainThread::RunPending();  // nested: ignored
  });
  MainThread::Post([&] { order.push_back(2); });

  MainThread::RunPending();
  // The call that pushes 3 was posted during the run, so it stays queued, even though 2 was still
  // waiting at that moment.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(MainThread::PendingCount(), 1u);
  MainThread::RunPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainThreadTest, AThrowingCallIsLoggedAndTheOthersStillRun) {
  LogCapture capture;
  int ran = 0;
  // Posted first, so the counter below shows that the run goes on after the exception.
  MainThread::Post([] { throw std::runtime_error("sdk answer malformed"); });
  MainThread::Post([&] { ++ran; });
  MainThread::Post({});  // an empty function is ignored
  MainThread::RunPending();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(
      capture.Contains(LogLevel::Error, "MainThread: a posted call threw: sdk answer malformed"));
}

TEST_F(MainThreadTest, ClearDropsWaitingCalls) {
  int ran = 0;
  MainThread::Post([&] { ++ran; });
  MainThread::Clear();
  MainThread::RunPending();
  EXPECT_EQ(ran, 0);
}

// A worker of another world posts into that world's queue, taken on the world's thread; the
// main world's frame does not run it, and a post after the world is gone is dropped.
TEST_F(MainThreadTest, AWorkerPostsIntoTheWorldThatMadeIt) {
  std::vector<std::string> ran;
  // Held by pointer so that the test can destroy the world while the target lives on.
  auto world = std::make_unique<World>();
  std::optional<MainThread::Target> target;
  {
    WorldScope in(*world);
    // Taken inside the scope, so it refers to this world; the worker can then post there without
    // entering it.
    target = MainThread::Here();
  }
  std::thread([&] {
    target->Post([&] { ran.push_back("to the world"); });
    MainThread::Post([&] { ran.push_back("to the main world"); });  // entered no world
  }).join();

  MainThread::RunPending();
  EXPECT_EQ(ran, std::vector<std::string>{"to the main world"});
  {
    WorldScope in(*world);
    EXPECT_EQ(MainThread::PendingCount(), 1u);
    MainThread::RunPending();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"to the main world", "to the world"}));

  world.reset();
  std::thread([&] { target->Post([&] { ran.push_back("too late"); }); }).join();
  // Runs the main world's queue to show that the late call did not land there instead; the size
  // stays 2.
  MainThread::RunPending();
  EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
