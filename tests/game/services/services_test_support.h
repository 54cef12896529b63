// Test doubles for the game services: a scripted backend that records every call and holds
// the answers the test wants to give later, and a games SDK that only serves the player's
// achievement list (the manager asks the SDK for it directly).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/services/game_service_manager.h"
#include "game/services/game_services_sdk.h"
#include "game/services/i_game_service_platform.h"
#include "tests/support/engine_fixture.h"

namespace services_test {

class FakePlatform : public GameServices::IGameServicePlatform {
 public:
  bool authenticated = false;
  // Sign-in answers at once with this; no value holds the callback in `pendingSignIns`.
  std::optional<bool> signInAnswer = true;
  bool signInMakesAuthenticated = true;
  // Scores answer at once with this.
  bool scoreAnswer = true;
  // Cloud loads answer at once with this; no value holds them in `pendingLoads`.
  std::optional<std::pair<bool, std::optional<std::string>>> loadAnswer;

  int signIns = 0;
  std::vector<std::function<void(bool)>> pendingSignIns;
  std::vector<std::string> unlocks, reveals, leaderboardScreens;
  std::vector<std::pair<std::string, int32_t>> increments;
  std::vector<std::pair<std::string, int64_t>> scores;
  int achievementScreens = 0;
  std::vector<std::pair<std::string, std::string>> saves;  // name, data
  std::vector<std::pair<std::string, GameServices::LoadCloudCallback>> pendingLoads;

  bool IsAuthenticated() const override { return authenticated; }
  void Authenticate(std::function<void(bool)> callback) override {
    ++signIns;
    if (!signInAnswer) {
      pendingSignIns.push_back(std::move(callback));
      return;
    }
    if (*signInAnswer && signInMakesAuthenticated) authenticated = true;
    callback(*signInAnswer);
  }
  void UnlockAchievement(const std::string& id) override { unlocks.push_back(id); }
  void RevealAchievement(const std::string& id) override { reveals.push_back(id); }
  void IncrementAchievement(const std::string& id, int32_t steps) override {
    increments.emplace_back(id, steps);
  }
  void ShowAchievementsUI() override { ++achievementScreens; }
  void ReportScore(const std::string& id, int64_t score,
                   std::function<void(bool)> callback) override {
    scores.emplace_back(id, score);
    if (callback) callback(scoreAnswer);
  }
  void ShowLeaderboardUI(const std::string& id) override { leaderboardScreens.push_back(id); }
  void SaveCloud(const std::string& name, const std::string& data,
                 std::function<void(bool)> callback) override {
    saves.emplace_back(name, data);
    if (callback) callback(authenticated);
  }
  void LoadCloud(const std::string& name, GameServices::LoadCloudCallback callback) override {
    if (loadAnswer) {
      callback(loadAnswer->first, loadAnswer->second);
      return;
    }
    pendingLoads.emplace_back(name, std::move(callback));
  }

  // Answers the oldest held cloud load.
  void AnswerLoad(bool ok, std::optional<std::string> data) {
    auto cb = std::move(pendingLoads.front().second);
    pendingLoads.erase(pendingLoads.begin());
    cb(ok, data);
  }
};

// Serves only the achievement list, and holds its answer for the test.
class FakeListSdk : public GamesSdk::ISdk, public GamesSdk::ISocialPlatform {
 public:
  using ListCallback =
      std::function<void(const std::optional<std::vector<GamesSdk::AchievementEntry>>&)>;
  std::vector<ListCallback> pendingLists;

  void SetDebugLogEnabled(bool) override {}
  void Activate() override {}
  GamesSdk::IGamesClient* Instance() override { return nullptr; }
  GamesSdk::ISocialPlatform* Social() override { return this; }
  bool LocalUserAuthenticated() const override { return true; }
  void ReportProgress(const std::string&, double, std::function<void(bool)>) override {}
  void ShowAchievementsUI() override {}
  void LoadAchievements(ListCallback onDone) override { pendingLists.push_back(std::move(onDone)); }

  void AnswerList(const std::optional<std::vector<GamesSdk::AchievementEntry>>& list) {
    auto cb = std::move(pendingLists.front());
    pendingLists.erase(pendingLists.begin());
    cb(list);
  }
};

// A clean engine and a manager in its start state, over the fakes above.
class ServicesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameServices::GameServiceManager::ResetForTests();
    GameServices::GameServiceManager::SetBackendFactory([p = platform] { return p; });
    GamesSdk::Install(sdk);
  }
  void TearDown() override {
    GameServices::GameServiceManager::ResetForTests();
    GamesSdk::Install(nullptr);
    EngineTest::TearDown();
  }

  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<FakeListSdk> sdk = std::make_shared<FakeListSdk>();
};

}  // namespace services_test
