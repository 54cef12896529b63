/*
 * Drives the static GameServiceManager against fake platform and SDK objects that record calls and
 * can hold their answers, so a test decides when a sign-in, cloud load or achievement list
 * completes. Unlocks, increments and listed achievements are followed through to the claim set,
 * the reward event and the saved JSON; further tests cover score reports, the leaderboard screen
 * and the local copy of saves. The manager's state is shared by the whole process, so loops that
 * need a clean start reset it and then install the backend factory and configuration again.
 */
#include "game/services/game_service_manager.h"

#include <gtest/gtest.h>

#include "engine/local_prefs.h"
#include "game/services/game_service_ids.h"
#include "tests/game/services/services_test_support.h"

namespace {

using GameServices::AchievementDefinition;
using GameServices::AchievementRewardInfo;
using GameServices::AchievementsConfig;
using GameServices::GameServiceManager;
using GameServices::LeaderboardsConfig;
using services_test::ServicesTest;

// The defaults describe a one-step, non-incremental achievement. The iOS ID is left unset, so a
// test that needs one adds it afterwards.
AchievementDefinition Def(std::string key, std::string androidId, std::string rewardId,
                          int32_t quantity, bool incremental = false, int32_t maxSteps = 1) {
  AchievementDefinition d;
  d.key = std::move(key);
  d.androidId = std::move(androidId);
  d.rewardId = std::move(rewardId);
  d.rewardQuantity = quantity;
  d.isIncremental = incremental;
  d.maxSteps = maxSteps;
  return d;
}

// Sets up five achievements and collects what the reward event reports, so tests can compare
// grants with the calls the fake platform saw.
class ManagerTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    AchievementsConfig config;
    // Two entries have only half a reward, a quantity of 0 or an empty reward ID. One step of
    // "steps4" is worth 25 percent. "rewarded" has to stay first, because a later test edits
    // element 0 by index.
    config.achievements = {
        Def("rewarded", "A1", "gems", 5), Def("no_quantity", "A2", "gems", 0),
        Def("no_reward_id", "A3", "", 5), Def("steps4", "A4", "gems", 3, true, 4),
        Def("plain", "A5", "gems", 1),
    };
    GameServiceManager::AchievementsConfigAsset.Get() = config;
    // `this` is both the subscriber and the captured pointer: the handler writes into this
    // fixture's list, so the subscription must not outlive the fixture.
    GameServiceManager::OnAchievementRewardGranted->Add(
        this, [this](const AchievementRewardInfo& info) { grants.push_back(info); });
  }

  // Claims `key` through an unlock, then forgets the calls it made.
  void Claim(const std::string& key) {
    // Needs a key that has a reward and no cloud restore in progress, since the grant would
    // otherwise be held back. The key stays in the claim set; clearing the records lets the caller
    // count from zero.
    GameServiceManager::UnlockAchievement(key);
    platform->saves.clear();
    platform->unlocks.clear();
    grants.clear();
  }

  // Signs in with the cloud restore and the achievement list; both answers are held.
  void InitializeHeld() {
    // The first flag asks for the cloud restore and the second for the achievement list. The
    // checks make sure that one of each is waiting before a test answers them. A failed ASSERT
    // leaves only this helper, not the test that called it.
    GameServiceManager::Initialize(nullptr, true, true);
    ASSERT_EQ(platform->pendingLoads.size(), 1u);
    ASSERT_EQ(sdk->pendingLists.size(), 1u);
  }

  // Rewards in the order the event fired. Tests that count grants per case empty it between cases.
  std::vector<AchievementRewardInfo> grants;
};

// A reward needs both an ID and a quantity. Without either, the unlock still reaches the platform
// and progress still shows 100, but no claim is recorded, so there is nothing to save.
TEST_F(ManagerTest, AnAchievementWithoutARewardGrantsNothing) {
  for (const char* key : {"no_quantity", "no_reward_id"}) {
    SCOPED_TRACE(key);
    LogCapture log;
    GameServiceManager::UnlockAchievement(key);
    EXPECT_FALSE(log.ContainsSubstring("Granting reward"));
    EXPECT_EQ(GameServiceManager::AchievementProgress(key), 100.0);
  }
  EXPECT_EQ(platform->unlocks, (std::vector<std::string>{"A2", "A3"}));
  EXPECT_TRUE(platform->saves.empty());
  EXPECT_TRUE(grants.empty());
  EXPECT_TRUE(GameServiceManager::ClaimedRewardKeys().empty());
}

// The second unlock is still sent, so the platform sees A1 twice. The claim made by the first call
// is what holds back a second reward, save and event.
TEST_F(ManagerTest, UnlockingTwiceGrantsOnce) {
  LogCapture log;
  GameServiceManager::UnlockAchievement("rewarded");
  GameServiceManager::UnlockAchievement("rewarded");

  EXPECT_EQ(platform->unlocks, (std::vector<std::string>{"A1", "A1"}));
  EXPECT_EQ(log.Count("GameServiceManager: Granting reward for achievement 'rewarded' -> "
                      "Reward: gems x5"),
            1);
  ASSERT_EQ(platform->saves.size(), 1u);
  // The slot name and the JSON text are a stored format. Changing either would leave saves that
  // were already written unread, so both are compared literally.
  EXPECT_EQ(platform->saves[0].first, "GameSaveData");
  EXPECT_EQ(platform->saves[0].second, R"({"claimedRewardKeys":["rewarded"]})");
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].achievementKey, "rewarded");
  EXPECT_EQ(grants[0].rewardId, "gems");
  EXPECT_EQ(grants[0].quantity, 5);
  EXPECT_EQ(GameServiceManager::AchievementProgress("rewarded"), 100.0);
}

TEST_F(ManagerTest, ThePayloadListsEveryClaimInTheOrderClaimed) {
  GameServiceManager::UnlockAchievement("plain");
  GameServiceManager::UnlockAchievement("rewarded");
  ASSERT_EQ(platform->saves.size(), 2u);
  // Each grant writes the whole claim list again, not just the new key, so the latest save is
  // complete on its own.
  EXPECT_EQ(platform->saves[1].second, R"({"claimedRewardKeys":["plain","rewarded"]})");
}

TEST_F(ManagerTest, IncrementalAchievementCompletesExactlyOnItsLastStep) {
  // With 4 steps, three calls give 3 / 4 = 75 percent and no reward; only the fourth reaches 100
  // and grants it.
  for (int i = 0; i < 3; ++i) GameServiceManager::IncrementAchievement("steps4", 1);
  EXPECT_EQ(GameServiceManager::AchievementProgress("steps4"), 75.0);
  EXPECT_TRUE(grants.empty());

  GameServiceManager::IncrementAchievement("steps4", 1);
  EXPECT_EQ(GameServiceManager::AchievementProgress("steps4"), 100.0);
  ASSERT_EQ(grants.size(), 1u);

  // Past the end: capped at 100 again, and no second grant.
  GameServiceManager::IncrementAchievement("steps4", 1);
  EXPECT_EQ(GameServiceManager::AchievementProgress("steps4"), 100.0);
  EXPECT_EQ(grants.size(), 1u);
  // The platform gets every call, including the one past the end: 3 + 1 + 1 = 5. It is sent steps,
  // not percentages.
  EXPECT_EQ(platform->increments.size(), 5u);
  EXPECT_EQ(platform->increments[0], (std::pair<std::string, int32_t>{"A4", 1}));
}

// Progress counts whole steps: summed as fractions of 100 in floating point, 3, 6, 7 or 12 steps
// ended a hair short of 100 and never completed.
TEST_F(ManagerTest, AnyStepCountCompletesOnItsLastStep) {
  // The increments of a case must add up to exactly maxSteps, as in 29 + 29 + 29 + 13 = 100, so
  // that the total stays short until the last one lands on the end.
  struct Case {
    int32_t maxSteps;
    std::vector<int32_t> increments;
  };
  const Case cases[] = {{3, {1, 1, 1}},
                        {6, {1, 1, 1, 1, 1, 1}},
                        {7, {1, 1, 1, 1, 1, 1, 1}},
                        {12, {5, 5, 1, 1}},
                        {100, {29, 29, 29, 13}}};
  for (const Case& c : cases) {
    // The manager is not reset between cases, so each needs a key of its own. A reused key would
    // start with the progress and the claim of the case before, and grant nothing.
    const std::string key = "steps" + std::to_string(c.maxSteps);
    SCOPED_TRACE(key);
    AchievementsConfig config;
    config.achievements = {Def(key, "S" + key, "gems", 1, true, c.maxSteps)};
    GameServiceManager::AchievementsConfigAsset.Get() = config;
    grants.clear();
    for (size_t i = 0; i + 1 < c.increments.size(); ++i)
      GameServiceManager::IncrementAchievement(key, c.increments[i]);
    EXPECT_LT(GameServiceManager::AchievementProgress(key).value_or(-1), 100.0);
    EXPECT_TRUE(grants.empty());
    GameServiceManager::IncrementAchievement(key, c.increments.back());
    // The exact comparison of doubles is meant: n of n steps has to give 100.0 itself, not a value
    // close to it, because completion depends on reaching the end.
    EXPECT_EQ(GameServiceManager::AchievementProgress(key), 100.0);
    EXPECT_EQ(grants.size(), 1u);
  }
}

// The step count plays no part on this path. The call becomes an unlock, so the platform sees A5
// unlocked and no increment, and the reward follows as it would from a direct unlock.
TEST_F(ManagerTest, IncrementingANonIncrementalAchievementUnlocksIt) {
  LogCapture log;
  GameServiceManager::IncrementAchievement("plain", 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "IncrementAchievement: Achievement 'plain' is not marked incremental. "
                           "Using Unlock instead."));
  EXPECT_TRUE(platform->increments.empty());
  EXPECT_EQ(platform->unlocks, (std::vector<std::string>{"A5"}));
  EXPECT_EQ(grants.size(), 1u);
}

// The service reports percentages while the game adds steps: 50 percent of 4 steps is 2, and one
// more makes 3 of 4, or 75 percent. Ignoring the report would give 25.
TEST_F(ManagerTest, IncrementProgressAddsToWhatTheServiceReported) {
  GameServiceManager::Initialize(nullptr, false, true);
  sdk->AnswerList(std::vector<GamesSdk::AchievementEntry>{{"A4", 50, false}});
  GameServiceManager::IncrementAchievement("steps4", 1);
  EXPECT_EQ(GameServiceManager::AchievementProgress("steps4"), 75.0);
}

// With maxSteps 0, a plain division for the first call would be 0 / 0. The rule is that no steps
// count as 0 percent, and a single step completes the achievement and grants its reward.
TEST_F(ManagerTest, ABrokenStepCountNeverPoisonsTheProgress) {
  AchievementsConfig config;
  config.achievements = {Def("zero", "Z", "gems", 1, true, 0)};
  GameServiceManager::AchievementsConfigAsset.Get() = config;
  GameServiceManager::IncrementAchievement("zero", 0);
  EXPECT_EQ(GameServiceManager::AchievementProgress("zero"), 0.0);  // not NaN
  GameServiceManager::IncrementAchievement("zero", 1);
  EXPECT_EQ(GameServiceManager::AchievementProgress("zero"), 100.0);
  EXPECT_EQ(grants.size(), 1u);
}

// Three calls with an unknown key log only two errors, because revealing stays quiet. With no
// configuration at all, none of the three logs anything, and the unlock does not reach the
// platform.
TEST_F(ManagerTest, UnknownKeysAreErrorsAndAMissingConfigurationIsSilent) {
  {
    LogCapture log;
    GameServiceManager::UnlockAchievement("nope");
    GameServiceManager::IncrementAchievement("nope", 1);
    GameServiceManager::RevealAchievement("nope");
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "UnlockAchievement: No achievement found with key 'nope'."));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "IncrementAchievement: No achievement found with key 'nope'."));
    EXPECT_EQ(log.Lines().size(), 2u);
  }
  GameServiceManager::RevealAchievement("plain");
  EXPECT_EQ(platform->reveals, (std::vector<std::string>{"A5"}));

  // An unset configuration is a different case from a loaded one that lacks the key: there is
  // nothing to search, so no error about the key is logged.
  GameServiceManager::AchievementsConfigAsset.Get().reset();
  LogCapture log;
  GameServiceManager::UnlockAchievement("plain");
  GameServiceManager::IncrementAchievement("plain", 1);
  GameServiceManager::RevealAchievement("plain");
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(platform->unlocks.empty());
}

// --- sign-in, cloud restore and the achievement list

TEST_F(ManagerTest, FailedSignInLoadsNothing) {
  // A preset answer is given inside the call, so the callback has already run when Initialize
  // returns. Both loads are asked for below, yet neither may start after a failed sign-in.
  platform->signInAnswer = false;
  std::optional<bool> completed;
  LogCapture log;
  GameServiceManager::Initialize([&](bool ok) { completed = ok; }, true, true);
  EXPECT_EQ(completed, false);
  EXPECT_TRUE(log.Contains("GameServiceManager: Authentication failed or canceled."));
  EXPECT_TRUE(platform->pendingLoads.empty());
  EXPECT_TRUE(sdk->pendingLists.empty());
}

TEST_F(ManagerTest, SignInWithBothSettingsOffOnlySignsIn) {
  std::optional<bool> completed;
  // The second argument asks for the cloud restore and the third for the achievement list. With
  // both off, the callback depends on the sign-in alone.
  GameServiceManager::Initialize([&](bool ok) { completed = ok; }, false, false);
  EXPECT_EQ(completed, true);
  EXPECT_EQ(platform->signIns, 1);
  EXPECT_TRUE(platform->pendingLoads.empty());
  EXPECT_TRUE(sdk->pendingLists.empty());
}

// Each case begins with "plain" claimed, so an expected list without it proves that the set was
// replaced. A failed or empty answer clears the set as well, unlike the malformed payloads in the
// next test.
TEST_F(ManagerTest, TheCloudRestoreReplacesTheClaimSet) {
  struct Case {
    const char* name;
    bool ok;
    std::optional<std::string> payload;
    std::vector<std::string> expected;
    // Null where the case expects no particular message; the log is then not checked.
    const char* logLine;
  };
  const std::vector<Case> cases = {
      {"failed load empties",
       false,
       std::nullopt,
       {},
       "GameServiceManager: No cloud save data found, starting fresh."},
      {"empty text empties",
       true,
       std::string(),
       {},
       "GameServiceManager: No cloud save data found, starting fresh."},
      {"no text empties",
       true,
       std::nullopt,
       {},
       "GameServiceManager: No cloud save data found, starting fresh."},
      {"replaced, not merged", true, R"({"claimedRewardKeys":["b","a"]})", {"b", "a"}, nullptr},
      {"a duplicate is held once",
       true,
       R"({"claimedRewardKeys":["a","b","a"]})",
       {"a", "b"},
       nullptr},
      {"unknown members ignored", true, R"({"gems":99,"claimedRewardKeys":["a"]})", {"a"}, nullptr},
      {"a missing list is empty", true, R"({"other":[]})", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset has to come first: the factory and the configuration are installed after it, and
    // Claim needs both. The factory returns the same fake each time, so its records stay visible
    // through `platform`.
    GameServiceManager::ResetForTests();
    GameServiceManager::SetBackendFactory([p = platform] { return p; });
    // The fake outlives the manager's reset, so loads and saves recorded by the case before must
    // be cleared by hand.
    platform->pendingLoads.clear();
    platform->saves.clear();
    GameServiceManager::AchievementsConfigAsset.Get() =
        AchievementsConfig{{Def("plain", "A5", "gems", 1)}};
    Claim("plain");

    LogCapture log;
    GameServiceManager::Initialize(nullptr, true, false);
    platform->AnswerLoad(c.ok, c.payload);
    EXPECT_EQ(GameServiceManager::ClaimedRewardKeys(), c.expected);
    if (c.logLine) {
      EXPECT_TRUE(log.Contains(c.logLine));
    }
  }
}

// Covers text that is not JSON, JSON that is not an object, a list of the wrong type and an
// element of the wrong type. Each is refused as a whole with one warning. If the claims were
// dropped instead, "plain" could be granted a second time.
TEST_F(ManagerTest, APayloadThatIsNotValidKeepsTheClaimSet) {
  for (const char* payload : {"{not json", "[1,2]", R"({"claimedRewardKeys":"a"})",
                              R"({"claimedRewardKeys":[1]})", "null"}) {
    SCOPED_TRACE(payload);
    platform->pendingLoads.clear();
    Claim("plain");
    LogCapture log;
    GameServiceManager::Initialize(nullptr, true, false);
    platform->AnswerLoad(true, std::string(payload));
    EXPECT_EQ(GameServiceManager::ClaimedRewardKeys(), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(log.CountAt(LogLevel::Warning), 1);
    // The wait has to end on a bad payload too, or rewards held back for the restore would never
    // be granted.
    EXPECT_FALSE(GameServiceManager::IsWaitingForCloudRestore());
  }
}

// A reward claimed on an earlier launch ("rewarded", in the cloud save) is never granted again,
// and one not claimed yet ("plain") is granted once, whichever answer comes first.
TEST_F(ManagerTest, TheListAndTheCloudRestoreMayAnswerInEitherOrder) {
  // A1 and A5 come back completed and A4 halfway. Only A1 is among the stored claims, so A5, which
  // is "plain", is the one reward still owed.
  const std::vector<GamesSdk::AchievementEntry> list = {
      {"A1", 100, true}, {"A5", 100, true}, {"A4", 50, false}};
  const std::string stored = R"({"claimedRewardKeys":["rewarded"]})";
  for (const bool listFirst : {true, false}) {
    SCOPED_TRACE(listFirst ? "list first" : "cloud first");
    // Each order starts from an empty claim set. Otherwise the second pass would find "plain"
    // already claimed by the first and grant nothing.
    GameServiceManager::ResetForTests();
    GameServiceManager::SetBackendFactory([p = platform] { return p; });
    GameServiceManager::AchievementsConfigAsset.Get() =
        AchievementsConfig{{Def("rewarded", "A1", "gems", 5), Def("plain", "A5", "gems", 1),
                            Def("steps4", "A4", "gems", 3, true, 4)}};
    GameServiceManager::OnAchievementRewardGranted->Add(
        this, [this](const AchievementRewardInfo& info) { grants.push_back(info); });
    grants.clear();
    platform->saves.clear();

    InitializeHeld();
    if (listFirst) {
      sdk->AnswerList(list);
      EXPECT_TRUE(grants.empty()) << "granted before the stored claims were back";
      // Progress from the list is usable at once; only the rewards wait for the restore.
      EXPECT_EQ(GameServiceManager::AchievementProgress("steps4"), 50.0);
      platform->AnswerLoad(true, stored);
    } else {
      platform->AnswerLoad(true, stored);
      sdk->AnswerList(list);
    }
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].achievementKey, "plain");
    ASSERT_EQ(platform->saves.size(), 1u);
    // The restored claim comes first and the new one is added after it. A save made before the
    // restore would have written a list without "rewarded".
    EXPECT_EQ(platform->saves[0].second, R"({"claimedRewardKeys":["rewarded","plain"]})");
  }
}

// The game's own unlock and the list's A1 both ask for the same reward while the load is held.
// Once the load fails, the held requests go through the claim check one by one, so the second
// finds the key claimed. A5 at 40 percent is not complete and asks for nothing.
TEST_F(ManagerTest, HeldGrantsGoAheadWhenTheCloudRestoreFails) {
  InitializeHeld();
  GameServiceManager::UnlockAchievement("rewarded");  // gameplay may unlock meanwhile
  sdk->AnswerList(std::vector<GamesSdk::AchievementEntry>{{"A1", 100, true}, {"A5", 40, false}});
  EXPECT_TRUE(grants.empty());
  EXPECT_TRUE(GameServiceManager::IsWaitingForCloudRestore());
  platform->AnswerLoad(false, std::nullopt);
  ASSERT_EQ(grants.size(), 1u);  // held twice, granted once
  EXPECT_EQ(grants[0].achievementKey, "rewarded");
  EXPECT_FALSE(GameServiceManager::IsWaitingForCloudRestore());
}

TEST_F(ManagerTest, TheListFillsTheCacheAndGrantsCompletedOnes) {
  // The configuration is copied, edited and assigned back as a whole, so the manager sees the iOS
  // ID before Initialize asks for the list.
  AchievementsConfig config = *GameServiceManager::AchievementsConfigAsset.Get();
  config.achievements[0].iosId = "ios.rewarded";
  GameServiceManager::AchievementsConfigAsset.Get() = config;
  GameServiceManager::Initialize(nullptr, false, true);
  // By iOS ID too; unknown IDs are skipped; "completed" or 100 % both count.
  sdk->AnswerList(std::vector<GamesSdk::AchievementEntry>{
      {"ios.rewarded", 100, false}, {"A5", 30, true}, {"unknown", 100, true}, {"A4", 25, false}});
  // "rewarded" counts as complete by its 100 percent alone and "plain" by its flag alone; "steps4"
  // has neither. The percentage is stored as reported, so "plain" shows 30 although its reward is
  // granted. No cloud restore was asked for, so nothing holds the grants back.
  EXPECT_EQ(GameServiceManager::AchievementProgress("rewarded"), 100.0);
  EXPECT_EQ(GameServiceManager::AchievementProgress("plain"), 30.0);
  EXPECT_EQ(GameServiceManager::AchievementProgress("steps4"), 25.0);
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants[0].achievementKey, "rewarded");
  EXPECT_EQ(grants[1].achievementKey, "plain");
}

TEST_F(ManagerTest, AFailedListOnlyWarns) {
  GameServiceManager::Initialize(nullptr, false, true);
  LogCapture log;
  // nullopt means that the request failed, which is not the same as an empty list.
  sdk->AnswerList(std::nullopt);
  EXPECT_TRUE(
      log.Contains(LogLevel::Warning, "GameServiceManager: Failed to load achievements list."));
  EXPECT_TRUE(grants.empty());
}

TEST_F(ManagerTest, InitializeLoadsBothConfigurationsWhenUnset) {
  GameServiceManager::AchievementsConfigAsset.Get().reset();
  GameServiceManager::Initialize(nullptr, false, false);
  ASSERT_TRUE(GameServiceManager::AchievementsConfigAsset.Get());
  ASSERT_TRUE(GameServiceManager::LeaderboardsConfigAsset.Get());
  // A lower bound, so achievements can be added to the real configuration without touching this
  // test. The leaderboard key is checked by name because the score tests below report to it.
  EXPECT_GE(GameServiceManager::AchievementsConfigAsset.Get()->achievements.size(), 5u);
  EXPECT_TRUE(GameServiceManager::LeaderboardsConfigAsset.Get()->GetLeaderboardByKey(
      GameServiceIds::leaderboard_best_time_ever));
}

// --- leaderboards

TEST_F(ManagerTest, ReportScoreSignsInFirstWhenSignedOut) {
  // With no preset answer, the fake keeps the sign-in callback in pendingSignIns, so the test can
  // look at the state before anyone answers.
  platform->signInAnswer.reset();
  std::optional<bool> answer;
  GameServiceManager::ReportScore(GameServiceIds::leaderboard_best_time_ever, 65432,
                                  [&](bool ok) { answer = ok; });
  EXPECT_EQ(platform->signIns, 1);
  EXPECT_TRUE(platform->scores.empty()) << "reported before sign-in answered";

  LogCapture log;
  // Moved into a local first, because clearing the list would destroy the callback before it could
  // be called.
  auto signInAnswer = std::move(platform->pendingSignIns.front());
  platform->pendingSignIns.clear();  // it holds the backend: drop it, or the two keep each other
  signInAnswer(false);               // reported whatever the sign-in says
  ASSERT_EQ(platform->scores.size(), 1u);
  EXPECT_EQ(platform->scores[0].second, 65432);
  EXPECT_EQ(answer, true);
  // The same value fills both places: for this leaderboard the key and the platform ID are the
  // same text.
  EXPECT_TRUE(log.Contains(fmt::format(
      "GameServiceManager: Reporting score 65432 to leaderboard '{0}' (platform ID: {0})",
      GameServiceIds::leaderboard_best_time_ever)));
}

TEST_F(ManagerTest, ReportScoreSignedInReportsAtOnce) {
  platform->authenticated = true;
  // The service turns the score down here, to show that the caller gets the service's own answer
  // and not just word that the score was sent.
  platform->scoreAnswer = false;
  std::optional<bool> answer;
  GameServiceManager::ReportScore(GameServiceIds::leaderboard_best_time_ever, 10,
                                  [&](bool ok) { answer = ok; });
  EXPECT_EQ(platform->signIns, 0);
  EXPECT_EQ(platform->scores.size(), 1u);
  EXPECT_EQ(answer, false);  // the service's answer
}

// The key is looked up before anything is sent. The callback still gets its false, since a caller
// waiting for an answer would otherwise never hear back.
TEST_F(ManagerTest, ReportScoreForAnUnknownKeySendsNothing) {
  platform->authenticated = true;
  std::optional<bool> answer;
  LogCapture log;
  GameServiceManager::ReportScore("no_such_board", 10, [&](bool ok) { answer = ok; });
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "ReportScore: No leaderboard found with key 'no_such_board'."));
  EXPECT_TRUE(platform->scores.empty());
}

// An empty key, a missing configuration and an unknown key all open the full list, which the
// platform is asked for with an empty ID. They differ in the log: nothing, a debug line and an
// error. Only "board" is turned into its platform ID, L1.
TEST_F(ManagerTest, ShowLeaderboardUIFallsBackToTheListOfAll) {
  {
    LogCapture log;
    GameServiceManager::ShowLeaderboardUI("");
    EXPECT_TRUE(log.Lines().empty());
  }
  {
    LogCapture log;  // a key, but no configuration loaded yet (this call does not load it)
    GameServiceManager::ShowLeaderboardUI("board");
    EXPECT_TRUE(log.Contains(LogLevel::Debug,
                             "ShowLeaderboardUI: LeaderboardsConfig not set, showing default UI."));
  }
  LeaderboardsConfig config;
  config.leaderboards = {{"board", "L1", "ios.L1"}};
  GameServiceManager::LeaderboardsConfigAsset.Get() = config;
  {
    LogCapture log;
    GameServiceManager::ShowLeaderboardUI("other");
    EXPECT_TRUE(
        log.Contains(LogLevel::Error,
                     "ShowLeaderboardUI: No leaderboard with key 'other', showing default UI."));
  }
  GameServiceManager::ShowLeaderboardUI("board");
  EXPECT_EQ(platform->leaderboardScreens, (std::vector<std::string>{"", "", "", "L1"}));
}

// --- saves

TEST_F(ManagerTest, SaveGameDataKeepsALocalCopy) {
  GameServiceManager::ShowAchievementsUI();  // installs the backend
  LogCapture log;
  GameServiceManager::SaveGameData("Slot", "{\"a\":1}");
  // The fake refuses the cloud save while signed out, yet the text is already in the preferences.
  // That copy is what LoadGameData falls back to.
  EXPECT_EQ(LocalPrefs::GetString("Slot"), "{\"a\":1}");
  ASSERT_EQ(platform->saves.size(), 1u);
  EXPECT_TRUE(log.Contains("SaveGameData: Cloud save failed (will use local data if needed)."));
  platform->authenticated = true;
  GameServiceManager::SaveGameData("Slot", "x");
  EXPECT_TRUE(log.Contains("SaveGameData: Cloud save succeeded."));
}

// A successful answer with empty text counts as no cloud save, so the local copy is used there
// too. With nothing in either place, the callback gets false and a null pointer.
TEST_F(ManagerTest, LoadGameDataFallsBackToTheLocalCopy) {
  struct Case {
    const char* name;
    bool cloudOk;
    std::optional<std::string> cloud;
    std::optional<std::string> local;
    bool expectedOk;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"cloud wins", true, "cloud", "local", true, "cloud"},
      {"empty cloud text", true, "", "local", true, "local"},
      {"failed cloud", false, std::nullopt, "local", true, "local"},
      {"nothing anywhere", false, std::nullopt, std::nullopt, false, std::nullopt},
  };
  GameServiceManager::ShowAchievementsUI();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the copy left by the case before; without this the last case would still find
    // "local".
    LocalPrefs::DeleteAll();
    if (c.local) LocalPrefs::SetString("Slot", *c.local);
    platform->loadAnswer = std::make_pair(c.cloudOk, c.cloud);
    std::optional<bool> ok;
    std::optional<std::string> text;
    LogCapture log;
    GameServiceManager::LoadGameData("Slot", [&](bool success, const std::string* data) {
      ok = success;
      if (data) text = *data;
    });
    EXPECT_EQ(ok, c.expectedOk);
    EXPECT_EQ(text, c.expected);
    // The fallback message is due just when a local copy exists and is what came back. Without the
    // has_value test, the last case would match as well, with nullopt on both sides.
    EXPECT_EQ(log.Contains("LoadGameData: Using local saved data as fallback."),
              c.expected == c.local && c.local.has_value());
  }
}

// Four entry points each ask the factory for a new backend, ReportScore even for a key such as
// "x". The achievements screen and a save use the one in place. Anything kept only inside a
// backend object is therefore lost at the next of those four calls.
TEST_F(ManagerTest, EveryInstallingCallBuildsAFreshBackend) {
  int built = 0;
  GameServiceManager::SetBackendFactory([&built, p = platform] {
    ++built;
    return p;
  });
  GameServiceManager::IsAuthenticated();
  GameServiceManager::ShowLeaderboardUI("");
  GameServiceManager::ReportScore("x", 1, nullptr);
  GameServiceManager::Initialize(nullptr, false, false);
  EXPECT_EQ(built, 4);
  GameServiceManager::ShowAchievementsUI();
  GameServiceManager::SaveGameData("s", "d");
  EXPECT_EQ(built, 4);  // these use the installed one
}

}  // namespace
