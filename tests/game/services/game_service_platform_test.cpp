// Both backends: the Android one over the local game service (answers after one frame), the
// simulated one over the preference store.
#include <gtest/gtest.h>

#include <regex>

#include "engine/local_prefs.h"
#include "game/services/analytics_sdk.h"
#include "game/services/game_service_manager.h"
#include "game/services/game_service_platform_android.h"
#include "game/services/game_service_platform_base.h"
#include "platform/sdk/game_service_screens.h"
#include "platform/sdk/game_service_stand_in.h"
#include "platform/sdk/services_options.h"
#include "tests/support/engine_fixture.h"

namespace {

using GameServices::GameServicePlatformAndroid;
using GameServices::GameServicePlatformBase;
using GamesSdk::SavedGameRequestStatus;
using Screen = GameServiceScreens::Screen;

// Runs the real Android backend against the local game service installed as the SDK. Answers are
// posted to the main thread, so the helpers start a request, run frames and then read what the
// callback stored.
class AndroidBackendTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameServiceStandIn::Options options;
    options.answerDelaySeconds = 0;
    options.catalogue.leaderboards = {{"L1", "Best"}};
    // A1 is a single unlock, while A2 takes 4 steps, so the 3 steps added in a later test leave it
    // unfinished.
    options.catalogue.achievements = {{"A1", "One", "", false, 1}, {"A2", "Two", "", true, 4}};
    service = GameServiceStandIn::Create(options);
    // The service has to be installed before the backend is built, because the constructor
    // activates the SDK it finds. Built without one, a backend stays uninitialized and fails its
    // requests.
    GamesSdk::Install(service);
    backend = std::make_unique<GameServicePlatformAndroid>();
  }
  void TearDown() override {
    // Taken down in the reverse of the order in SetUp: the backend first, then the installed SDK,
    // then the fixture's own reference, and the engine last.
    backend.reset();
    GamesSdk::Install(nullptr);
    service.reset();
    EngineTest::TearDown();
  }

  // Answers come through the main thread; two frames are always enough.
  static void Settle() { Frames(2); }

  void SignIn() {
    std::optional<bool> ok;
    // The callback writes to a local variable, so the frames must run before this function
    // returns. Load and Save below rely on the same order.
    backend->Authenticate([&](bool b) { ok = b; });
    Settle();
    ASSERT_EQ(ok, true);
  }

  // Opening the saved game and reading it are two requests, the second made from the answer to the
  // first, hence two rounds of frames. A nullopt result can mean a failed load or a read without
  // bytes, so the success flag is checked separately.
  std::optional<std::string> Load(const std::string& name, bool expectedOk = true) {
    std::optional<bool> ok;
    std::optional<std::string> text;
    backend->LoadCloud(name, [&](bool b, const std::optional<std::string>& t) {
      ok = b;
      text = t;
    });
    Settle();
    Settle();
    EXPECT_EQ(ok, expectedOk);
    return text;
  }

  // Saving also takes two requests, an open and a commit. An answer that never came fails the test
  // and is returned as false.
  bool Save(const std::string& name, const std::string& data) {
    std::optional<bool> ok;
    backend->SaveCloud(name, data, [&](bool b) { ok = b; });
    Settle();
    Settle();
    EXPECT_TRUE(ok.has_value());
    return ok.value_or(false);
  }

  // Kept under its concrete type, so tests can inject failures and read request counts that the
  // SDK interface does not offer.
  std::shared_ptr<GameServiceStandIn> service;
  std::unique_ptr<GameServicePlatformAndroid> backend;
};

// Building the backend activates the SDK but does not sign in; that stays a separate request.
TEST_F(AndroidBackendTest, ConstructionActivatesTheSdkWithItsDebugLogOff) {
  EXPECT_TRUE(backend->initialized);
  EXPECT_TRUE(service->IsActivated());
  EXPECT_FALSE(service->DebugLogEnabled());
  EXPECT_FALSE(backend->IsAuthenticated());
}

TEST_F(AndroidBackendTest, SignInAnswersTrueOrLogsTheStatus) {
  SignIn();
  EXPECT_TRUE(backend->IsAuthenticated());

  // The callback carries only true or false, so the log is where the reason for a failure shows.
  // The loop pairs each status with the name expected there. Signing in is asked for again
  // although the player is already signed in.
  for (auto [status, name] : {std::pair{GamesSdk::SignInStatus::Canceled, "Canceled"},
                              std::pair{GamesSdk::SignInStatus::InternalError, "InternalError"}}) {
    service->failures.signIn = status;
    std::optional<bool> ok;
    LogCapture log;
    backend->Authenticate([&](bool b) { ok = b; });
    EXPECT_FALSE(ok.has_value()) << "answered inside the call";
    Settle();
    EXPECT_EQ(ok, false);
    EXPECT_TRUE(log.Contains(
        LogLevel::Error,
        std::string("GameServicePlatformAndroid: Authentication failed with status ") + name));
  }
}

// With no SDK there is nothing to wait for, so the callbacks run inside the calls and no frames
// are needed. The two screen calls have no callback and only have to return.
TEST_F(AndroidBackendTest, WithoutAnSdkEveryRequestFailsAtOnce) {
  GamesSdk::Install(nullptr);
  // A new backend is built after the SDK is taken away, because the fixture's own was set up while
  // it was installed.
  GameServicePlatformAndroid bare;
  EXPECT_FALSE(bare.initialized);
  std::optional<bool> signedIn, saved, loaded, reported;
  bare.Authenticate([&](bool b) { signedIn = b; });
  bare.SaveCloud("S", "d", [&](bool b) { saved = b; });
  bare.LoadCloud("S", [&](bool b, const std::optional<std::string>&) { loaded = b; });
  bare.ReportScore("L1", 5, [&](bool b) { reported = b; });
  bare.ShowLeaderboardUI("");
  bare.ShowAchievementsUI();
  EXPECT_EQ(signedIn, false);
  EXPECT_EQ(saved, false);
  EXPECT_EQ(loaded, false);
  EXPECT_EQ(reported, false);
}

// The backend checks the sign-in itself before asking the service, so the open count stays at 0.
// The callbacks are still answered, with false.
TEST_F(AndroidBackendTest, SignedOutSavesAndLoadsMakeNoRequest) {
  LogCapture log;
  EXPECT_FALSE(Save("GameSaveData", "x"));
  EXPECT_FALSE(Load("GameSaveData", false).has_value());
  EXPECT_EQ(service->RequestCounts().opens, 0);
  EXPECT_TRUE(log.Contains("GameServicePlatformAndroid: Not authenticated, skipping cloud save."));
  EXPECT_TRUE(
      log.Contains("GameServicePlatformAndroid: Not authenticated, cannot load from cloud."));
}

TEST_F(AndroidBackendTest, ASaveReadsBackAndCarriesItsTimeInTheDescription) {
  SignIn();
  const std::string before = GameServicePlatformAndroid::SaveDescriptionNow();
  EXPECT_TRUE(Save("GameSaveData", R"({"claimedRewardKeys":["é"]})"));
  const std::string after = GameServicePlatformAndroid::SaveDescriptionNow();
  EXPECT_EQ(Load("GameSaveData"), R"({"claimedRewardKeys":["é"]})");

  const std::optional<std::string> description = service->SavedDescription("GameSaveData");
  ASSERT_TRUE(description);
  // The description holds minutes but no seconds, and the minute may turn while the save is made.
  // The texts from just before and just after it are therefore both accepted.
  EXPECT_TRUE(*description == before || *description == after) << *description;
  // The save and the load each open the game, which makes 2 opens; then one commits and the other
  // reads.
  EXPECT_EQ(service->RequestCounts().opens, 2);
  EXPECT_EQ(service->RequestCounts().commits, 1);
  EXPECT_EQ(service->RequestCounts().reads, 1);
}

// std::tm counts years from 1900 and months from 0, so 2024 is stored as 124 and month 5 is June,
// giving 06/01/24. The 59 seconds are dropped, not rounded, so the time stays 15:04.
TEST_F(AndroidBackendTest, TheDescriptionIsTheLocalShortDateAndTime) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_hour = 15;
  t.tm_min = 4;
  t.tm_sec = 59;
  EXPECT_EQ(GameServicePlatformAndroid::SaveDescription(t), "Saved at 06/01/24 15:04");
  EXPECT_TRUE(std::regex_match(GameServicePlatformAndroid::SaveDescriptionNow(),
                               std::regex(R"(Saved at \d\d/\d\d/\d\d \d\d:\d\d)")));

  // Written into a kept string, the same text as through the stream.
  const struct {
    // The dates cover two-digit years of 99, 00, 24 and 07, midnight, the last minute of a year,
    // and single digits that need a leading zero.
    int year, mon, mday, hour, min;
  } times[] = {{2024, 5, 1, 15, 4}, {2000, 0, 1, 0, 0}, {1999, 11, 31, 23, 59}, {2107, 8, 9, 9, 9}};
  // Longer than the result on purpose: if the old text were overwritten in place without being cut
  // to length, its tail would show.
  std::string out = "left over from before, longer than any description";
  for (const auto& c : times) {
    std::tm local{};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.mon;
    local.tm_mday = c.mday;
    local.tm_hour = c.hour;
    local.tm_min = c.min;
    GameServicePlatformAndroid::SaveDescriptionInto(local, out);
    EXPECT_EQ(out, GameServicePlatformAndroid::SaveDescription(local)) << c.year;
  }
}

TEST_F(AndroidBackendTest, SavedGameAnswersCarryTheirOwnMetadataWhileOthersWaitOrStart) {
  SignIn();
  ASSERT_TRUE(Save("First", "1"));
  std::vector<std::string> seen;
  auto note = [&](SavedGameRequestStatus status, const GamesSdk::SavedGameMetadata& m) {
    seen.push_back(m.filename + (status == SavedGameRequestStatus::Success ? " ok" : " failed") +
                   (m.description.empty() ? "" : " described"));
  };
  // Both opens are under way before either is answered. "First" was saved above and has a
  // description, while "Second" and "Third" are new and have none, so a mix-up of metadata would
  // change the recorded text.
  for (const char* name : {"First", "Second"})
    service->OpenWithAutomaticConflictResolution(
        name, GamesSdk::DataSource::ReadCacheOrNetwork,
        GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime,
        [&, name](SavedGameRequestStatus status, const GamesSdk::SavedGameMetadata& m) {
          note(status, m);
          // Asked for while this answer runs: it must not take this one's metadata.
          if (std::string(name) == "First")
            service->OpenWithAutomaticConflictResolution(
                "Third", GamesSdk::DataSource::ReadCacheOrNetwork,
                GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime, note);
          EXPECT_EQ(m.filename, name);
        });
  Settle();
  Settle();
  // "Third" comes last because it is asked for only while "First" is being answered, when "Second"
  // is already waiting.
  EXPECT_EQ(seen, (std::vector<std::string>{"First ok described", "Second ok", "Third ok"}));

  // An engine reset drops the answers still waiting, posted or not.
  seen.clear();
  service->OpenWithAutomaticConflictResolution(
      "First", GamesSdk::DataSource::ReadCacheOrNetwork,
      GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime, note);
  // One frame moves the request on without delivering its answer. The reset then has to drop it,
  // while a request made after the reset is answered as usual.
  Frames(1);
  Engine::Reset();
  service->OpenWithAutomaticConflictResolution(
      "Second", GamesSdk::DataSource::ReadCacheOrNetwork,
      GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime, note);
  Settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"Second ok"}));
}

TEST_F(AndroidBackendTest, SavesInFlightTogetherEachCommitTheirOwnData) {
  SignIn();
  // More at once than the backend keeps room for, some without a callback.
  std::vector<std::optional<bool>> answers(7);
  for (size_t i = 0; i < answers.size(); ++i) {
    // Both the name and the text differ by index, so a commit that picked up another save's data
    // would show when it is read back.
    const std::string name = "Save" + std::to_string(i);
    const std::string data = "data of save " + std::to_string(i) + std::string(40, '.');
    // Picks saves 2 and 5 to go without a callback. Their data must still be committed, which the
    // loop below checks by loading all seven.
    if (i % 3 == 2)
      backend->SaveCloud(name, data, nullptr);
    else
      backend->SaveCloud(name, data, [&answers, i](bool ok) { answers[i] = ok; });
  }
  Settle();
  Settle();
  for (size_t i = 0; i < answers.size(); ++i) {
    if (i % 3 != 2) {
      EXPECT_EQ(answers[i], true) << i;
    }
    EXPECT_EQ(Load("Save" + std::to_string(i)),
              "data of save " + std::to_string(i) + std::string(40, '.'));
  }
  // The slots are free again: another round goes the same way.
  EXPECT_TRUE(Save("Save0", "again"));
  EXPECT_EQ(Load("Save0"), "again");

  // A save whose answer an engine reset drops lets go of the service it was made with.
  const long held = service.use_count();
  backend->SaveCloud("Dropped", "x", [](bool) {});
  // A request under way holds a reference to the service, so the count rises. After the reset it
  // must be back where it was, or a dropped request would keep the service alive.
  EXPECT_GT(service.use_count(), held);
  Engine::Reset();
  EXPECT_EQ(service.use_count(), held);
}

// A caller can tell the two apart: a read without bytes gives nullopt, and zero-length bytes give
// an empty string. Both count as successful loads, which Load checks by default.
TEST_F(AndroidBackendTest, AReadWithNoBytesIsNoTextAndEmptyBytesAreEmptyText) {
  SignIn();
  ASSERT_TRUE(Save("GameSaveData", "stored"));
  service->failures.readData = GameServiceStandIn::Failures::ReadData::NoBytes;
  EXPECT_EQ(Load("GameSaveData"), std::nullopt);
  service->failures.readData = GameServiceStandIn::Failures::ReadData::EmptyBytes;
  EXPECT_EQ(Load("GameSaveData"), std::string());
}

// Fails each stage in turn. A failed open affects saving and loading alike, but is a warning for a
// save and only a debug line for a load, where it is reported as no save found. The callback gets
// false each time.
TEST_F(AndroidBackendTest, FailedRequestsAnswerFalseWithTheStatusInTheLog) {
  SignIn();
  ASSERT_TRUE(Save("GameSaveData", "stored"));
  const std::vector<std::pair<SavedGameRequestStatus, std::string>> statuses = {
      {SavedGameRequestStatus::TimeoutError, "TimeoutError"},
      {SavedGameRequestStatus::InternalError, "InternalError"},
      {SavedGameRequestStatus::AuthenticationError, "AuthenticationError"},
      {SavedGameRequestStatus::BadInputError, "BadInputError"},
  };
  for (const auto& [status, name] : statuses) {
    SCOPED_TRACE(name);
    // Failures are cleared before each stage, so just one of open, commit and read fails at a
    // time. A commit or a read is reached only when the open succeeds.
    service->failures = {};
    service->failures.open = status;
    {
      LogCapture log;
      EXPECT_FALSE(Save("GameSaveData", "x"));
      EXPECT_FALSE(Load("GameSaveData", false).has_value());
      EXPECT_TRUE(
          log.Contains(LogLevel::Warning, "GameServicePlatformAndroid: Open save failed: " + name));
      EXPECT_TRUE(
          log.Contains(LogLevel::Debug,
                       "GameServicePlatformAndroid: No cloud save found (status " + name + ")."));
    }
    service->failures = {};
    service->failures.commit = status;
    {
      LogCapture log;
      EXPECT_FALSE(Save("GameSaveData", "x"));
      EXPECT_TRUE(log.Contains(LogLevel::Warning,
                               "GameServicePlatformAndroid: Commit save failed: " + name));
    }
    service->failures = {};
    service->failures.read = status;
    {
      LogCapture log;
      EXPECT_FALSE(Load("GameSaveData", false).has_value());
      EXPECT_TRUE(log.Contains(LogLevel::Warning,
                               "GameServicePlatformAndroid: Read save data failed: " + name));
    }
  }
  service->failures = {};
  EXPECT_EQ(Load("GameSaveData"), "stored");  // no failure wrote anything
}

TEST_F(AndroidBackendTest, AchievementsAndScoresLogTheirAnswers) {
  SignIn();
  LogCapture log;
  std::optional<bool> reported;
  backend->UnlockAchievement("A1");
  backend->RevealAchievement("nope");
  backend->IncrementAchievement("A2", 3);
  backend->ReportScore("L1", 65432, [&](bool b) { reported = b; });
  // One round is enough here, because each of these is a single request, unlike a save or a load.
  // The catalogue has no "nope", so that reveal is answered with false.
  Settle();
  EXPECT_TRUE(log.Contains("GameServicePlatformAndroid: UnlockAchievement('A1') result = True"));
  EXPECT_TRUE(log.Contains("GameServicePlatformAndroid: RevealAchievement('nope') result = False"));
  EXPECT_TRUE(
      log.Contains("GameServicePlatformAndroid: IncrementAchievement('A2', +3) result = True"));
  EXPECT_TRUE(log.Contains("GameServicePlatformAndroid: ReportScore(65432 to 'L1') result = True"));
  EXPECT_EQ(reported, true);
  EXPECT_TRUE(service->AchievementProgress("A1").unlocked);
  EXPECT_EQ(service->AchievementProgress("A2").currentSteps, 3);
  ASSERT_EQ(service->Scores("L1").size(), 1u);
  EXPECT_EQ(service->Scores("L1")[0].score, 65432);
}

TEST_F(AndroidBackendTest, ShowLeaderboardUIOpensTheListOrOneBoard) {
  SignIn();
  backend->ShowLeaderboardUI("");
  EXPECT_EQ(service->Screens().Current(), Screen::LeaderboardList);
  backend->ShowLeaderboardUI("L1");
  EXPECT_EQ(service->Screens().Current(), Screen::Leaderboard);
  EXPECT_EQ(service->Screens().CurrentLeaderboard(), "L1");
  // The one sign-in is the fixture's own. Opening a screen while signed in must not start another.
  EXPECT_EQ(service->RequestCounts().signIns, 1);
}

// The screen does not wait for the sign-in: it opens within the call, and the sign-in started
// alongside it is answered some frames later. Until then the backend still counts as signed out.
TEST_F(AndroidBackendTest, ShowLeaderboardUISignedOutSignsInWithoutWaiting) {
  backend->ShowLeaderboardUI("L1");
  EXPECT_EQ(service->Screens().Current(), Screen::Leaderboard);  // at once
  EXPECT_EQ(service->RequestCounts().signIns, 1);
  EXPECT_FALSE(backend->IsAuthenticated());
  Settle();
  EXPECT_TRUE(backend->IsAuthenticated());
}

TEST_F(AndroidBackendTest, AnswersToAReplacedBackendStillArriveSafely) {
  SignIn();
  std::optional<bool> saved;
  std::optional<std::string> loaded;
  backend->SaveCloud("S", "kept", [&](bool b) { saved = b; });
  // The save has only been asked for at this point, and its commit comes after the old backend is
  // destroyed. A request must therefore keep what it needs itself and not reach back into the
  // backend.
  backend = std::make_unique<GameServicePlatformAndroid>();  // the old one is gone mid-request
  Settle();
  Settle();
  EXPECT_EQ(saved, true);
  // The new backend loads without signing in first, because the sign-in belongs to the service and
  // not to the backend object.
  EXPECT_EQ(Load("S"), "kept");
}

// --- the simulated backend

class SimulatedBackendTest : public EngineTest {};

// This backend answers inside each call, so no frames are run. Signing in is refused while scores
// are accepted, and a load fails until something has been saved under that name.
TEST_F(SimulatedBackendTest, SavesGoToThePreferenceStoreAndScoresAreAccepted) {
  GameServicePlatformBase backend;
  LogCapture log;
  EXPECT_FALSE(backend.IsAuthenticated());

  std::optional<bool> signedIn, reported, saved, loaded;
  std::optional<std::string> text;
  backend.Authenticate([&](bool b) { signedIn = b; });
  backend.ReportScore("L1", 42, [&](bool b) { reported = b; });
  backend.LoadCloud("GameSaveData", [&](bool b, const std::optional<std::string>&) { loaded = b; });
  EXPECT_EQ(signedIn, false);
  EXPECT_EQ(reported, true);
  EXPECT_EQ(loaded, false);

  backend.SaveCloud("GameSaveData", R"({"claimedRewardKeys":["a"]})", [&](bool b) { saved = b; });
  backend.LoadCloud("GameSaveData", [&](bool b, const std::optional<std::string>& t) {
    loaded = b;
    text = t;
  });
  EXPECT_EQ(saved, true);
  EXPECT_EQ(loaded, true);
  EXPECT_EQ(text, R"({"claimedRewardKeys":["a"]})");
  EXPECT_EQ(LocalPrefs::GetString("GameSaveData"), *text);
  // No unsaved change may remain: the backend has to write the preferences out as part of the
  // save, not leave that to a later one.
  EXPECT_FALSE(LocalPrefs::IsDirty());

  backend.UnlockAchievement("A1");
  backend.RevealAchievement("A2");
  backend.IncrementAchievement("A3", 2);
  backend.ShowAchievementsUI();
  backend.ShowLeaderboardUI("");
  const std::vector<std::string> expected = {
      "GameServicePlatformBase: No game service available on this platform.",
      "GameServicePlatformBase: ReportScore 42 to L1 (simulated).",
      "GameServicePlatformBase: LoadCloud no data found.",
      "GameServicePlatformBase: SaveCloud (simulated, using LocalPrefs).",
      "GameServicePlatformBase: LoadCloud found local data.",
      "GameServicePlatformBase: Achievement A1 unlocked (simulated).",
      "GameServicePlatformBase: Achievement A2 revealed (simulated).",
      "GameServicePlatformBase: Achievement A3 incremented by 2 (simulated).",
      "GameServicePlatformBase: ShowAchievementsUI (simulated).",
      "GameServicePlatformBase: ShowLeaderboardUI (simulated).",
  };
  std::vector<std::string> lines;
  for (const auto& l : log.Lines()) lines.push_back(l.text);
  // The whole log is compared, so the order and number of lines are fixed too. IsAuthenticated
  // must log nothing.
  EXPECT_EQ(lines, expected);
}

// The leaderboard call is made for its side effect: it builds a new backend from the factory just
// installed, and Platform() then shows which kind was chosen. "none" leaves no SDK installed,
// while "local" installs the local service.
TEST_F(SimulatedBackendTest, TheGameServiceSwitchPicksTheBackend) {
  using GameServices::GameServiceManager;
  ServicesStandInOptions options;
  options.gameService = "none";
  InstallServicesStandIns(options, "");
  GameServiceManager::ShowLeaderboardUI("");
  EXPECT_NE(dynamic_cast<GameServicePlatformBase*>(GameServiceManager::Platform()), nullptr);
  EXPECT_EQ(GamesSdk::Get(), nullptr);

  options.gameService = "local";
  InstallServicesStandIns(options, "");
  GameServiceManager::ShowLeaderboardUI("");
  EXPECT_NE(dynamic_cast<GameServicePlatformAndroid*>(GameServiceManager::Platform()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<GameServiceStandIn>(GamesSdk::Get()), nullptr);

  // These installs are global, so they are undone by hand. The manager lets go of its backend
  // before the SDKs are taken away.
  GameServiceManager::ResetForTests();
  GamesSdk::Install(nullptr);
  AnalyticsSdk::Install(nullptr);
}

// "online" needs a server and "local" must not have one. Plain http is accepted for the loopback
// address only; the other host passes with https and is refused without it.
TEST(ServicesOptionsTest, TheOnlineServiceAndItsServerComeTogether) {
  struct Case {
    const char* service;
    const char* server;
    bool ok;
  };
  for (const Case& c :
       {Case{"local", "", true}, Case{"none", "", true},
        Case{"online", "http://127.0.0.1:8420", true},
        Case{"online", "https://scores.example.org", true}, Case{"online", "", false},
        Case{"online", "http://scores.example.org", false},
        Case{"local", "http://127.0.0.1:8420", false}}) {
    ServicesStandInOptions o;
    o.gameService = c.service;
    o.serverUrl = c.server;
    // An empty problem text means that the options are accepted.
    EXPECT_EQ(ServicesOptionsProblem(o).empty(), c.ok) << c.service << " " << c.server;
  }
}

}  // namespace
