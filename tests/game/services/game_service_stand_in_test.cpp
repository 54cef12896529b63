/*
 * Drives a file-backed game service through sign-in, scores, achievements, saved games and its
 * screens, then checks the answers and the JSON files it leaves in a temporary folder. Answers
 * arrive through the frame loop, so a test makes a request, runs some frames and then looks at
 * what its callback stored. Changes reach the disk later than the call, so tests that read the
 * files first wait, flush, destroy the service or end the session. Making a second service over
 * the same folder plays the part of a restart. The data file notices, the log and the installed
 * service are shared by the whole process, which is why they are reset or captured around the
 * tests that touch them.
 */
#include "platform/sdk/game_service_stand_in.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/data_file.h"
#include "engine/ui.h"
#include "game/services/game_service_ids.h"
#include "game/services/game_service_manager.h"
#include "platform/sdk/game_service_screens.h"
#include "platform/sdk/services_options.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_driver.h"

namespace {

namespace fs = std::filesystem;
using Screen = GameServiceScreens::Screen;

class StandInTest : public EngineTest {
 protected:
  // The engine comes up first. The test's name in the path keeps tests from sharing files, and
  // removing the folder clears what an interrupted run may have left, so every test starts with no
  // saved data.
  void SetUp() override {
    EngineTest::SetUp();
    dir = fs::temp_directory_path() /
          ("rockfall_gs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    DataFile::ResetSessionForTests();
  }
  // The fixture's members are destroyed after this runs. A service still held in s_ would make its
  // final write once the folder is gone, so a test that uses s_ must reset it itself.
  void TearDown() override {
    EngineTest::TearDown();
    fs::remove_all(dir);
    DataFile::ResetSessionForTests();
  }

  // Binary mode keeps line ends and zero bytes as they are on disk, so exact comparisons hold. A
  // file that can't be opened reads as an empty string, not as an error.
  static std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // What the aside copies of game_service/<name> hold.
  std::vector<std::string> Asides(const std::string& name) const {
    std::vector<std::string> out;
    // The folder must already exist, since directory_iterator throws otherwise. Its order is
    // unspecified, so don't rely on the order of the result when there are several copies.
    for (const auto& e : fs::directory_iterator(dir / "game_service")) {
      const std::string file = e.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The live file has the same prefix, and IsAsideCopy is what leaves it out.
      if (file.rfind(name, 0) == 0 && DataFile::IsAsideCopy(file))
        out.push_back(ReadText(e.path()));
    }
    return out;
  }

  // Each call opens the same folder, so a service made after another has ended loads what that one
  // wrote. A different player name gives a different player over the same files.
  std::shared_ptr<GameServiceStandIn> Make(float delay = 0, std::string player = "Ada") {
    GameServiceStandIn::Options o;
    o.dataDir = dir.string();
    o.answerDelaySeconds = delay;
    o.playerName = std::move(player);
    o.catalogue = GameServiceStandIn::CatalogueFromResources();
    return GameServiceStandIn::Create(std::move(o));
  }

  // Meant for a service made without a delay: even then the answer needs frames to arrive, hence
  // the two. A failed ASSERT here leaves this helper but not the calling test, which goes on
  // signed out.
  static void SignIn(GameServiceStandIn& s) {
    s.Activate();
    s.ManuallyAuthenticate([](GamesSdk::SignInStatus) {});
    Frames(2);
    ASSERT_TRUE(s.IsAuthenticated());
  }

  // Copies the texts out, so a list taken before the screen changes can still be compared
  // afterwards.
  static std::vector<std::string> LabelsUnder(SceneObject& root) {
    std::vector<Label*> labels;
    root.FindAllInChildren<Label>(labels);
    std::vector<std::string> out;
    for (Label* l : labels) out.push_back(l->text);
    return out;
  }

  fs::path dir;
  // Held here so that the delayed-write test can drop the service midway while its lambdas live
  // on.
  std::shared_ptr<GameServiceStandIn> s_;
};

TEST_F(StandInTest, TheCatalogueComesFromTheGameResources) {
  const auto catalogue = GameServiceStandIn::CatalogueFromResources();
  ASSERT_EQ(catalogue.leaderboards.size(), 1u);
  EXPECT_EQ(catalogue.leaderboards[0].id, GameServiceIds::leaderboard_best_time_ever);
  EXPECT_EQ(catalogue.leaderboards[0].title, "Best Time");
  EXPECT_GE(catalogue.achievements.size(), 5u);
  // Other tests add steps to an achievement one at a time, which needs an entry with more than one
  // step.
  EXPECT_TRUE(std::any_of(catalogue.achievements.begin(), catalogue.achievements.end(),
                          [](const auto& a) { return a.incremental && a.totalSteps > 1; }));
}

TEST_F(StandInTest, AnswersWaitTheirDelayInUnscaledTimeEvenWhenPaused) {
  auto s = Make(0.3f);
  s->Activate();
  // With the scale at 0 no scaled time passes, so a delay counted in scaled time would never end
  // and the last checks would fail.
  Time::SetScale(0);
  bool answered = false;
  s->ManuallyAuthenticate(
      [&](GamesSdk::SignInStatus st) { answered = st == GamesSdk::SignInStatus::Success; });
  // 0.2 s of the 0.3 s have passed, so an answer now would be too early.
  Frames(2, 0.1f);
  EXPECT_FALSE(answered);
  Frames(2, 0.1f);  // 0.3 s reached in the third frame, delivered at the start of the fourth
  EXPECT_TRUE(answered);
  EXPECT_TRUE(s->IsAuthenticated());
}

// Steps in quick succession are one write, made once the first is a second old (on the
// writer thread, there by the next frame); what is left is written when the service goes.
TEST_F(StandInTest, ChangesAreWrittenASecondLaterAndAllOfThemAtTheEnd) {
  const std::string id = "CgkI8J3k9ZkYEAIQBw";
  const fs::path file = dir / "game_service" / "achievements.json";
  s_ = Make();
  // Taken now because the lambda below is also called after the service is gone.
  const std::string player = s_->PlayerId();
  // Returns -1 while the file is missing, unreadable or without this player, which tells "not
  // written yet" from "written with 0 steps". Passing false to parse gives a discarded value
  // instead of an exception, and that is not an object.
  const auto steps = [&]() -> int {
    const auto j = nlohmann::json::parse(ReadText(file), nullptr, false);
    if (!j.is_object() || !j.contains(player)) return -1;
    return j[player].value(id, nlohmann::json::object()).value("currentSteps", 0);
  };
  SignIn(*s_);
  for (int i = 0; i < 3; ++i) {
    s_->IncrementAchievement(id, 1, nullptr);
    Frames(1, 0.1f);
  }
  Frames(5, 0.1f);  // 0.8 s after the first step
  EXPECT_NE(steps(), 3);
  // Three 0.1 s frames with the steps, five more and these three make 1.1 s: the write falls due
  // at 1.0 s, and the frame after it leaves the writer thread time to finish.
  Frames(3, 0.1f);
  EXPECT_EQ(steps(), 3);
  s_->IncrementAchievement(id, 4, nullptr);
  // No frame has run since the last increment, so the 4 new steps can reach the file only through
  // the service's end: 3 + 4 = 7.
  s_.reset();
  EXPECT_EQ(steps(), 7);
}

TEST_F(StandInTest, EverythingSurvivesARestart) {
  const std::string board = GameServiceIds::leaderboard_best_time_ever;
  {
    auto s = Make();
    SignIn(*s);
    s->ReportScore(65432, board, nullptr);
    s->ReportScore(1000, board, nullptr);  // worse: the best stays
    s->IncrementAchievement("CgkI8J3k9ZkYEAIQBw", 2, nullptr);
    GamesSdk::SavedGameMetadata opened;
    s->OpenWithAutomaticConflictResolution(
        "GameSaveData", GamesSdk::DataSource::ReadCacheOrNetwork,
        GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime,
        [&](GamesSdk::SavedGameRequestStatus, const GamesSdk::SavedGameMetadata& m) {
          opened = m;
        });
    // The commit below needs the metadata that the open callback fills in, so these frames must
    // come before it.
    Frames(2);
    GamesSdk::SavedGameMetadataUpdate update;
    update.description = "Saved at now";
    // The zero byte would cut short a C string and 0xff is not valid UTF-8, so these bytes survive
    // only if the data is encoded on its way into the JSON file.
    s->CommitUpdate(opened, update, {'h', 'i', 0, 0xff}, nullptr);
    Frames(2);
  }
  EXPECT_TRUE(fs::exists(dir / "game_service" / "leaderboards.json"));
  for (const auto& e : fs::directory_iterator(dir / "game_service"))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();

  auto again = Make();
  // Read before any sign-in: the stored data is loaded when the service is created.
  ASSERT_EQ(again->Scores(board).size(), 1u);
  EXPECT_EQ(again->Scores(board)[0].score, 65432);
  EXPECT_EQ(again->Scores(board)[0].displayName, "Ada");
  EXPECT_EQ(again->AchievementProgress("CgkI8J3k9ZkYEAIQBw").currentSteps, 2);
  // The length is given because a string built from the bare literal would stop at the zero byte.
  EXPECT_EQ(again->SavedData("GameSaveData"), std::string("hi\0\xff", 4));
  EXPECT_EQ(again->SavedDescription("GameSaveData"), "Saved at now");

  // Another player has progress and saves of their own, and shares the leaderboard.
  auto other = Make(0, "Bob");
  EXPECT_EQ(other->AchievementProgress("CgkI8J3k9ZkYEAIQBw").currentSteps, 0);
  EXPECT_FALSE(other->SavedData("GameSaveData"));
  SignIn(*other);
  // 70000 beats Ada's 65432, and the board is sorted from the highest score down, so Bob must come
  // first.
  other->ReportScore(70000, board, nullptr);
  ASSERT_EQ(other->Scores(board).size(), 2u);
  EXPECT_EQ(other->Scores(board)[0].displayName, "Bob");
}

// The first commits of a player make the player's list and each save from room made ahead: the
// file holds what they gave, nothing of that room.
TEST_F(StandInTest, FirstCommitsStoreJustTheFieldsTheyGive) {
  const std::string named = "A_save_with_a_name_longer_than_any_short_string";
  // Each order once: the first commit takes the room made ahead, the second is made anew.
  for (const bool plainFirst : {true, false}) {
    // A new player for each round, so that both orders start from an empty list of saves. Both
    // players end up in the same file.
    auto s = Make(0, plainFirst ? "Ada" : "Bob");
    SignIn(*s);
    auto commit = [&](const std::string& name, std::optional<std::string> description) {
      GamesSdk::SavedGameMetadata opened;
      s->OpenWithAutomaticConflictResolution(
          name, GamesSdk::DataSource::ReadCacheOrNetwork,
          GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime,
          [&](GamesSdk::SavedGameRequestStatus, const GamesSdk::SavedGameMetadata& m) {
            opened = m;
          });
      Frames(2);
      GamesSdk::SavedGameMetadataUpdate update;
      update.description = std::move(description);
      s->CommitUpdate(opened, update, {'o', 'k'}, nullptr);
      Frames(2);
    };
    for (int i = 0; i < 2; ++i) {
      // With plainFirst true, round 0 compares true with true and commits "Plain", and round 1
      // commits the long name. With plainFirst false, round 0 compares true with false and commits
      // the long name first.
      if ((i == 0) == plainFirst)
        commit("Plain", std::nullopt);
      else
        commit(named, "Saved at noon");
    }
    s->FlushFiles();
    EXPECT_EQ(s->SavedData("Plain"), "ok");
    EXPECT_EQ(s->SavedData(named), "ok");
  }
  const nlohmann::json file =
      nlohmann::json::parse(ReadText(dir / "game_service" / "saved_games.json"));
  ASSERT_EQ(file.size(), 2u);
  auto keysOf = [](const nlohmann::json& o) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.push_back(k);
    return keys;
  };
  for (const auto& [player, saves] : file.items()) {
    ASSERT_EQ(saves.size(), 2u) << player;
    // The JSON library keeps object keys sorted, so the expected lists are alphabetical. The plain
    // save was given no description and must have no such key, not an empty one.
    EXPECT_EQ(keysOf(saves.at("Plain")), (std::vector<std::string>{"data", "modifiedUnixMs"}));
    EXPECT_EQ(keysOf(saves.at(named)),
              (std::vector<std::string>{"data", "description", "modifiedUnixMs"}));
    EXPECT_EQ(saves.at(named).at("description"), "Saved at noon");
  }
}

// The game ends within a second of a change (quit right after a run starts): the service the
// game installed is still held, so the end of the session must write it out.
TEST_F(StandInTest, WhatTheLastSecondChangedIsOnDiskWhenTheSessionEnds) {
  ServicesStandInOptions options;
  options.answerDelay = 0;
  InstallServicesStandIns(options, dir.string());
  auto s = std::dynamic_pointer_cast<GameServiceStandIn>(GamesSdk::Get());
  ASSERT_NE(s, nullptr);
  SignIn(*s);
  s->IncrementAchievement("CgkI8J3k9ZkYEAIQBw", 2, nullptr);
  s->ReportScore(4321, GameServiceIds::leaderboard_best_time_ever, nullptr);
  Frames(1);
  // The local pointer keeps the service alive past this call, so its destructor can't be what
  // writes the files: the shutdown has to do it.
  ShutdownServicesStandIns();

  ASSERT_TRUE(fs::exists(dir / "game_service" / "achievements.json"));
  const auto achievements =
      nlohmann::json::parse(ReadText(dir / "game_service" / "achievements.json"));
  EXPECT_EQ(achievements[s->PlayerId()]["CgkI8J3k9ZkYEAIQBw"]["currentSteps"], 2);
  const auto boards = nlohmann::json::parse(ReadText(dir / "game_service" / "leaderboards.json"));
  EXPECT_EQ(boards[GameServiceIds::leaderboard_best_time_ever][0]["score"], 4321);

  // The manager's state and the installed service are process-wide and would otherwise carry over
  // into the next test.
  GameServices::GameServiceManager::ResetForTests();
  GamesSdk::Install(nullptr);
}

TEST_F(StandInTest, ADamagedFileIsRepairedItsOriginalKeptAsideAndTheRestIsKept) {
  {
    // Leaves a sound leaderboard file behind, to show that damage to one file doesn't cost the
    // others.
    auto s = Make();
    SignIn(*s);
    s->ReportScore(5000, GameServiceIds::leaderboard_best_time_ever, nullptr);
  }
  { std::ofstream(dir / "game_service" / "achievements.json") << "{broken"; }
  // Must be in place before Make, because the files are read and repaired while the service is
  // created.
  LogCapture log;
  auto s = Make();
  EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  EXPECT_EQ(Asides("achievements.json"), std::vector<std::string>{"{broken"});
  // The repair has already replaced the live file with an empty object, without waiting for a
  // change or for the service to end.
  EXPECT_EQ(ReadText(dir / "game_service" / "achievements.json"), "{}\n");
  EXPECT_EQ(s->Scores(GameServiceIds::leaderboard_best_time_ever).size(), 1u);
  // All progress is gone: the player is not told it was repaired.
  const auto notices = DataFile::PendingNotices();
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const std::string& n) {
    return n.find("achievements.json was damaged: none of it could be read") != n.npos;
  })) << ::testing::PrintToString(notices);
}

// A field of the wrong kind is dropped, not the file, and never reaches the code that reads
// it (a string score used to abort at the next best time; a bad progress entry stopped the
// sign-in callback halfway).
TEST_F(StandInTest, FieldsOfTheWrongKindAreDroppedAndTheRestKept) {
  fs::create_directories(dir / "game_service");
  const std::string board = GameServiceIds::leaderboard_best_time_ever;
  const std::string steps = "CgkI8J3k9ZkYEAIQBw";
  // The files are keyed by player id, so a short-lived service is made just to learn the id that
  // belongs to a name. It relies on the same name giving the same id each time.
  const auto player = [](const std::string& name) {
    GameServiceStandIn::Options o;
    o.playerName = name;
    return GameServiceStandIn::Create(std::move(o))->PlayerId();
  };
  const std::string ada = player("Ada");
  // Three kinds of damage: a row whose score is text, a row whose name is a number, and a board
  // that is not a list. The stream is a temporary, so the file is closed at the end of the
  // statement, before the service reads it.
  std::ofstream(dir / "game_service" / "leaderboards.json")
      << nlohmann::json{{board,
                         {{{"playerId", "x"}, {"displayName", "X"}, {"score", "fast"}},
                          {{"playerId", "y"}, {"displayName", 7}, {"score", 4000.0}},
                          {{"playerId", ada}, {"displayName", "Ada"}, {"score", 3000}}}},
                        {"other", "not a list"}};
  // 1e30 is a number but far beyond an integer's range, so the steps read as 0 while the unlocked
  // flag beside it is kept. The entry "bad" is not an object at all.
  std::ofstream(dir / "game_service" / "achievements.json")
      << nlohmann::json{{ada, {{steps, {{"currentSteps", 1e30}, {"unlocked", true}}}, {"bad", 5}}}};
  std::ofstream(dir / "game_service" / "saved_games.json") << nlohmann::json{
      {ada,
       {{"GameSaveData",
         {{"description", "d"}, {"data", "!!not base64"}, {"playedTimeSeconds", -1}}}}}};

  LogCapture log;
  auto s = Make();
  // One error for each file, however many fields in it were dropped.
  EXPECT_EQ(log.CountAt(LogLevel::Error), 3);
  const auto scores = s->Scores(board);
  // Without a usable score the row of "x" goes entirely. The row of "y" loses just its name and
  // stays.
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].score, 4000);  // a whole number written as a float keeps its value
  EXPECT_EQ(scores[0].displayName, "");
  EXPECT_EQ(scores[1].score, 3000);
  const auto progress = s->AchievementProgress(steps);
  EXPECT_EQ(progress.currentSteps, 0);
  EXPECT_TRUE(progress.unlocked);
  EXPECT_EQ(s->SavedData("GameSaveData"), "");  // the save is there, without its data
  EXPECT_EQ(s->SavedDescription("GameSaveData"), "d");
  const auto notices = DataFile::PendingNotices();
  EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                          [](const std::string& n) {
                            return n.find("was damaged: repaired, the original is kept") != n.npos;
                          }),
            3)
      << ::testing::PrintToString(notices);
  for (const char* name : {"leaderboards.json", "achievements.json", "saved_games.json"})
    EXPECT_EQ(Asides(name).size(), 1u) << name;

  // The next best time lands on a sound board.
  SignIn(*s);
  // Ada's 3000 is replaced and 9000 has to be ranked above the repaired 4000, so this compares
  // against rows that came from the damaged file.
  s->ReportScore(9000, board, nullptr);
  Frames(2);
  EXPECT_EQ(s->Scores(board)[0].score, 9000);
}

TEST_F(StandInTest, RequestsSignedOutOrForUnknownIdsAreRefused) {
  auto s = Make();
  s->Activate();
  std::vector<bool> answers;
  auto record = [&](bool ok) { answers.push_back(ok); };
  s->ReportScore(1, GameServiceIds::leaderboard_best_time_ever, record);  // signed out
  Frames(2);
  SignIn(*s);
  s->ReportScore(1, "unknown", record);
  s->ReportProgress("unknown", 100, record);
  s->IncrementAchievement("CgkI8J3k9ZkYEAIQAg", 1, record);  // not incremental
  // This report is valid in itself, signed in and for a known board, so its refusal comes from the
  // switch alone.
  s->failures.reports = true;
  s->ReportScore(1, GameServiceIds::leaderboard_best_time_ever, record);
  Frames(2);
  // One answer from the signed-out call, three for unsuitable ids and one from the forced failure:
  // each refused request still calls back, exactly once.
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, false}));
  EXPECT_TRUE(s->Scores(GameServiceIds::leaderboard_best_time_ever).empty());
}

TEST_F(StandInTest, TheLeaderboardScreenShowsScoresAsTimesAndCloses) {
  auto s = Make();
  SignIn(*s);
  s->ReportScore(65432, GameServiceIds::leaderboard_best_time_ever, nullptr);
  Frames(2);

  s->ShowLeaderboardUI();
  ASSERT_EQ(s->Screens().Current(), Screen::LeaderboardList);
  SceneObject* root = s->Screens().Root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetComponent<Canvas>()->sortOrder, GameServiceScreens::kSortOrder);
  // The screen belongs to the kept scene, not to the scene the game has loaded.
  EXPECT_EQ(root->GetScene(), &Engine::KeptScene());
  // It opens over the game's panels (the game-over one, with its texts): none show through.
  SceneObject* panel = root->FindChild("GameServicePanel");
  ASSERT_TRUE(panel && panel->GetComponent<UiImage>());
  EXPECT_EQ(panel->GetComponent<UiImage>()->color.a, 1.0f);

  // Enter opens the first board, with nothing focused yet.
  ASSERT_EQ(UiInput::Focused(), nullptr);
  UiInput::KeyPressed("Enter");
  Frames(1);
  ASSERT_EQ(s->Screens().Current(), Screen::Leaderboard);
  const auto labels = LabelsUnder(*s->Screens().Root());
  // 65432 counts milliseconds: 65 whole seconds, shown as 01:05 with the remaining 432 dropped.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "01:05"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Ada"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Best Time"), labels.end());

  ASSERT_TRUE(PressButton("GameServiceCloseButton"));
  Frames(1);
  EXPECT_EQ(s->Screens().Current(), Screen::None);
  EXPECT_EQ(Scene::FindByName("GameServiceScreen"), nullptr);
}

TEST_F(StandInTest, ASharedBoardScreenKeepsItsObjectsWhateverTheServerAnswers) {
  auto s = Make();
  SignIn(*s);
  s->ReportScore(4000, GameServiceIds::leaderboard_best_time_ever, nullptr);
  Frames(2);
  std::function<void(const std::optional<SharedBoard>&)> answer;
  // Stores the callback instead of answering, so the test decides when the answer comes and what
  // it holds, and can give several in a row.
  s->Screens().UseSharedBoards([&](const std::string&, auto onDone) { answer = onDone; });
  auto count = [&] {
    std::vector<UiRect*> rects;
    s->Screens().Root()->FindAllInChildren<UiRect>(rects);
    return rects.size();
  };

  s->ShowLeaderboardUI(GameServiceIds::leaderboard_best_time_ever);
  ASSERT_TRUE(answer);
  // Counted before any answer has come. Later answers may change texts, but must neither add nor
  // remove objects.
  const size_t objects = count();
  auto labels = LabelsUnder(*s->Screens().Root());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "00:04"), labels.end()) << "the local best";

  // Seven others ahead, and the player twelfth: the last row is theirs.
  SharedBoard board;
  // Ranks 1 to 7 with scores from 90000 down to 84000. The first shows as 01:30.
  for (int i = 0; i < 7; ++i)
    board.top.push_back({i + 1, "Rival" + std::to_string(i), 90000 - i * 1000, false});
  board.me = SharedBoardRow{12, "Ada", 4000, true};
  answer(board);
  EXPECT_EQ(count(), objects);
  labels = LabelsUnder(*s->Screens().Root());
  for (const char* text : {"Rival0", "Rival6", "12.", "Shared board: you are #12", "01:30"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;

  // An empty optional stands for a server that could not be reached: the screen goes back to the
  // local scores, and the rivals from the earlier answer must be gone.
  answer(std::nullopt);
  EXPECT_EQ(count(), objects);
  labels = LabelsUnder(*s->Screens().Root());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Offline: this device's scores"), labels.end());
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "Rival0"), labels.end());

  // An answer for a screen that was closed meanwhile changes nothing.
  s->Screens().Close();
  Frames(1);
  answer(board);
  EXPECT_EQ(s->Screens().Current(), Screen::None);
}

TEST_F(StandInTest, TheMirrorHearsOfEveryWriteTheServiceTookAndNoOther) {
  // Turns each call into one line of text, so that a single comparison checks which calls came, in
  // which order and with what values. The description and played time of a save are not recorded.
  struct Heard : GameServiceStandIn::Mirror {
    std::vector<std::string> lines;
    void ScoreStored(const std::string& id, int64_t score) override {
      lines.push_back("score " + id + " " + std::to_string(score));
    }
    void Incremented(const std::string& id, int32_t steps) override {
      lines.push_back("increment " + id + " " + std::to_string(steps));
    }
    void ProgressReported(const std::string& id, double percent) override {
      lines.push_back("progress " + id + " " + std::to_string(static_cast<int>(percent)));
    }
    void SaveCommitted(const std::string& name, const std::string& data, const std::string&,
                       double) override {
      lines.push_back("save " + name + " " + data);
    }
  };
  auto s = Make();
  auto heard = std::make_shared<Heard>();
  // Set before the first report, so that a signed-out write wrongly passed on would be recorded
  // too.
  s->mirror = heard;
  s->Activate();
  s->ReportScore(1, GameServiceIds::leaderboard_best_time_ever, nullptr);  // signed out
  SignIn(*s);
  const std::string board = GameServiceIds::leaderboard_best_time_ever;
  s->ReportScore(1500, board, nullptr);
  s->ReportScore(1500, "unknown", nullptr);
  s->IncrementAchievement("CgkI8J3k9ZkYEAIQBw", 3, nullptr);
  s->IncrementAchievement("CgkI8J3k9ZkYEAIQAg", 1, nullptr);  // not incremental
  s->ReportProgress("CgkI8J3k9ZkYEAIQAg", 100, nullptr);
  GamesSdk::SavedGameMetadata opened;
  s->OpenWithAutomaticConflictResolution(
      "GameSaveData", GamesSdk::DataSource::ReadCacheOrNetwork,
      GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime,
      [&](GamesSdk::SavedGameRequestStatus, const GamesSdk::SavedGameMetadata& m) { opened = m; });
  Frames(2);
  s->CommitUpdate(opened, {}, {'{', '}'}, nullptr);
  // Seven writes were tried and four are heard: the signed-out score, the unknown board and the
  // step on a non-incremental achievement are left out. No frame runs after the commit, so the
  // mirror has to be told during the call itself.
  EXPECT_EQ(heard->lines,
            (std::vector<std::string>{"score " + board + " 1500", "increment CgkI8J3k9ZkYEAIQBw 3",
                                      "progress CgkI8J3k9ZkYEAIQAg 100", "save GameSaveData {}"}));
}

TEST_F(StandInTest, TheAchievementsScreenShowsProgress) {
  auto s = Make();
  SignIn(*s);
  s->IncrementAchievement("CgkI8J3k9ZkYEAIQBw", 4, nullptr);  // 4 of 10
  s->ReportProgress("CgkI8J3k9ZkYEAIQAg", 100, nullptr);
  s->ShowAchievementsUI();
  ASSERT_EQ(s->Screens().Current(), Screen::Achievements);
  const auto labels = LabelsUnder(*s->Screens().Root());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "4 / 10"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "UNLOCKED"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "First Steps"), labels.end());
  UiInput::KeyPressed("Esc");
  Frames(2);
  EXPECT_EQ(s->Screens().Current(), Screen::None);

  // The game opens only the list of leaderboards; the achievements are one press from there.
  s->ShowLeaderboardUI();
  ASSERT_EQ(s->Screens().Current(), Screen::LeaderboardList);
  const auto listLabels = LabelsUnder(*s->Screens().Root());
  // Just the achievement reported at 100 percent counts as unlocked. The one at 4 of 10 doesn't,
  // hence the 1.
  const std::string caption =
      fmt::format("Achievements   1 / {}", s->GetCatalogue().achievements.size());
  EXPECT_NE(std::find(listLabels.begin(), listLabels.end(), caption), listLabels.end());
  ASSERT_TRUE(PressButton("GameServiceAchievementsButton"));
  Frames(1);
  EXPECT_EQ(s->Screens().Current(), Screen::Achievements);
}

TEST_F(StandInTest, TheAchievementListCarriesEveryCatalogueEntry) {
  auto s = Make();
  SignIn(*s);
  // All 10 steps at once: reaching the total completes the achievement without a separate progress
  // report.
  s->IncrementAchievement("CgkI8J3k9ZkYEAIQBw", 10, nullptr);
  std::optional<std::vector<GamesSdk::AchievementEntry>> list;
  s->LoadAchievements([&](const auto& l) { list = l; });
  Frames(2);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), s->GetCatalogue().achievements.size());
  const auto it = std::find_if(list->begin(), list->end(),
                               [](const auto& e) { return e.id == "CgkI8J3k9ZkYEAIQBw"; });
  ASSERT_NE(it, list->end());
  EXPECT_TRUE(it->completed);
  EXPECT_EQ(it->percentCompleted, 100);

  // The list still holds the earlier answer, so finding it empty below proves that the callback
  // ran and passed no list, rather than that no answer came.
  s->failures.achievementList = true;
  s->LoadAchievements([&](const auto& l) { list = l; });
  Frames(2);
  EXPECT_FALSE(list);
}

}  // namespace
