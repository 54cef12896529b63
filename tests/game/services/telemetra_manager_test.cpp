// The analytics start-up: the dependency check completes on the stand-in's worker thread. Run
// this suite in a ThreadSanitizer build (-DROCKFALL_SANITIZE=thread) to check that the flag the
// worker writes and the game thread reads is shared without a race.
#include "game/services/telemetra_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/world.h"
#include "platform/sdk/analytics_stand_in.h"
#include "platform/sdk/services_options.h"
#include "tests/support/engine_fixture.h"

namespace {

using AnalyticsSdk::DependencyStatus;

class TelemetraTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AnalyticsStandIn::Options options;
    options.checkDelaySeconds = 0;
    sdk = std::make_shared<AnalyticsStandIn>(options);
    AnalyticsSdk::Install(sdk);
  }
  void TearDown() override {
    sdk->ReleaseChecks();
    sdk->JoinWorkers();
    AnalyticsSdk::Install(nullptr);
    EngineTest::TearDown();
  }

  TelemetraManager* Start() { return Make("Telemetra").AddComponent<TelemetraManager>(); }

  std::shared_ptr<AnalyticsStandIn> sdk;
};

TEST_F(TelemetraTest, BeforeTheCheckCompletesCallsOnlyWarn) {
  sdk->HoldChecks();
  TelemetraManager* t = Start();
  LogCapture log;
  t->Log("early");
  t->LogException(std::runtime_error("early"));
  t->LogFirstTimeEvent();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Telemetra not initialized. Message not logged."));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Telemetra not initialized. Exception not logged."));
  EXPECT_TRUE(
      log.Contains(LogLevel::Warning, "Telemetra not initialized. First time event not logged."));
  EXPECT_TRUE(sdk->CrashReports().empty());
  EXPECT_FALSE(sdk->AnalyticsCollectionEnabled());
}

TEST_F(TelemetraTest, ASuccessfulCheckSwitchesCollectionOnFromTheWorker) {
  LogCapture log;
  TelemetraManager* t = Start();
  sdk->JoinWorkers();
  EXPECT_TRUE(t->IsInitialized());
  EXPECT_TRUE(sdk->AnalyticsCollectionEnabled());
  EXPECT_TRUE(sdk->CrashCollectionEnabled());
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "Telemetra initialized successfully."));
  t->Log("hello");
  t->LogException(std::runtime_error("boom"));
  const auto reports = sdk->CrashReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], "First time event logged.");
  EXPECT_EQ(reports[1], "hello");
  EXPECT_NE(reports[2].find("boom"), std::string::npos);
}

TEST_F(TelemetraTest, AFailedCheckLogsOnceAndNeverCollects) {
  const std::vector<std::pair<DependencyStatus, const char*>> failures = {
      {DependencyStatus::UnavailableDisabled, "UnavailableDisabled"},
      {DependencyStatus::UnavailableMissing, "UnavailableMissing"},
      {DependencyStatus::UnavailableUpdaterequired, "UnavailableUpdaterequired"},
      {DependencyStatus::UnavailableOther, "UnavailableOther"},
  };
  for (const auto& [status, name] : failures) {
    SCOPED_TRACE(name);
    Engine::Reset();
    sdk->SetStatus(status);
    LogCapture log;
    TelemetraManager* t = Start();
    sdk->JoinWorkers();
    EXPECT_EQ(log.Count(std::string("Could not resolve all Telemetra dependencies: ") + name), 1);
    EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
    EXPECT_FALSE(t->IsInitialized());
    t->Log("lost");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Telemetra not initialized. Message not logged."));
  }
  EXPECT_FALSE(sdk->AnalyticsCollectionEnabled());
  EXPECT_FALSE(sdk->CrashCollectionEnabled());
  EXPECT_TRUE(sdk->CrashReports().empty());
}

TEST_F(TelemetraTest, ASecondManagerDestroysItselfAndTheCheckRunsOnce) {
  TelemetraManager* first = Start();
  Frames(1);
  Make("Telemetra 2").AddComponent<TelemetraManager>();
  Frames(1);
  sdk->JoinWorkers();
  EXPECT_EQ(TelemetraManager::Instance(), first);
  EXPECT_EQ(Scene::FindByName("Telemetra 2"), nullptr);
  EXPECT_EQ(sdk->ChecksStarted(), 1);
}

// The worker completes while the game thread keeps logging; TSan checks the sharing.
TEST_F(TelemetraTest, TheCompletionRacesNothingOnTheGameThread) {
  sdk->HoldChecks();
  TelemetraManager* t = Start();
  sdk->ReleaseChecks();
  while (!t->IsInitialized()) t->Log("while starting");
  t->Log("after");
  sdk->JoinWorkers();
  const auto reports = sdk->CrashReports();
  // At most one early line slips through: the flag may flip between the loop's test and Log's.
  EXPECT_LE(std::count(reports.begin(), reports.end(), "while starting"), 1);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "after"), 1);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "First time event logged."), 1);
}

// The component may be gone before the worker answers (a reset, the app closing).
TEST_F(TelemetraTest, ACompletionAfterTheManagerIsGoneIsHarmless) {
  sdk->HoldChecks();
  Start();
  Engine::Reset();
  EXPECT_EQ(TelemetraManager::Instance(), nullptr);
  LogCapture log;
  sdk->ReleaseChecks();
  sdk->JoinWorkers();
  EXPECT_TRUE(log.Contains("Telemetra initialized successfully."));
  EXPECT_TRUE(sdk->AnalyticsCollectionEnabled());
}

// The check answers on a worker that belongs to no world; what it switches on is the SDK of the
// manager's own world, not the main one's.
TEST_F(TelemetraTest, TheCheckReachesTheSdkOfTheManagersWorld) {
  AnalyticsStandIn::Options options;
  options.checkDelaySeconds = 0;
  auto own = std::make_shared<AnalyticsStandIn>(options);
  {
    World other;
    WorldScope in(other);
    AnalyticsSdk::Install(own);
    TelemetraManager* t = Start();
    own->JoinWorkers();
    ASSERT_TRUE(t->IsInitialized());
    t->Log("from the other world");
  }
  EXPECT_TRUE(own->AnalyticsCollectionEnabled());
  EXPECT_TRUE(own->CrashCollectionEnabled());
  EXPECT_EQ(own->CrashReports(),
            (std::vector<std::string>{"First time event logged.", "from the other world"}));
  EXPECT_FALSE(sdk->AnalyticsCollectionEnabled());
  EXPECT_FALSE(sdk->CrashCollectionEnabled());
  EXPECT_TRUE(sdk->CrashReports().empty());
  EXPECT_EQ(AnalyticsSdk::Get(), sdk);
}

TEST_F(TelemetraTest, WithoutAnSdkNothingIsCollected) {
  AnalyticsSdk::Install(nullptr);
  LogCapture log;
  TelemetraManager* t = Start();
  EXPECT_FALSE(t->IsInitialized());
  EXPECT_EQ(log.CountAt(LogLevel::Warning), 1);
  AnalyticsSdk::Install(sdk);
}

// At exit the workers are joined, also one still waiting for its check: a thread left running
// past main would be a leak (ThreadSanitizer reports it) and could call into a dead game.
TEST(AnalyticsShutdownTest, WaitingWorkersAreJoinedAndLaterChecksRefused) {
  AnalyticsStandIn::Options options;
  options.checkDelaySeconds = 3600;  // would never complete by itself within the test
  auto sdk = std::make_shared<AnalyticsStandIn>(options);
  AnalyticsSdk::Install(sdk);
  int called = 0;
  sdk->CheckAndFixDependenciesAsync([&](DependencyStatus) { ++called; });
  ShutdownServicesStandIns();
  EXPECT_EQ(AnalyticsSdk::Get(), nullptr);
  sdk->CheckAndFixDependenciesAsync([&](DependencyStatus) { ++called; });
  sdk->JoinWorkers();
  EXPECT_EQ(called, 0);
  EXPECT_EQ(sdk->ChecksCompleted(), 0);
  EXPECT_EQ(sdk->ChecksStarted(), 1);
}

}  // namespace
