// The game's side of the online service against the API on loopback (SQLite, a scripted
// verifier): what waits is kept on disk until the server takes it, a refusal is not sent again,
// a saved game's conflict goes to the longer play, and the shared board comes back with the
// player's own entry.

#include "platform/sdk/online_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "platform/sdk/online_client.h"
#include "tests/server/server_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

namespace server_test {
namespace {

// Drives a real OnlineSync against an API served on loopback, then checks both ends: the files the
// sync leaves in its data directory and what the API reports afterwards. SetUp gives a fixture
// test a fresh directory, database and API. Clients made by Sync with the same game name share one
// outbox and one device identity, which is how a restart of the game is played out. Deliveries are
// checked after Start, the submissions and Finish, in that order, while a fetched board reaches
// its callback through MainThread::RunPending. The URL rule at the end needs no fixture.
class OnlineSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side apart; what an earlier process with the
    // same id left is removed before use.
    dir_ = fs::path(testing::TempDir()) /
           ("rf-sync-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = std::make_unique<TestDatabase>(Backend::Sqlite, dir_);
    api_ = std::make_unique<ApiHarness>(*db_);
    // The sync's clock is the real one; sessions made by the harness clock must outlive it.
    api_->nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  }
  void TearDown() override {
    // The reverse of SetUp: the harness was built on the database, so it goes first, and both are
    // gone before their directory is deleted.
    api_.reset();
    db_.reset();
    // Board callbacks capture a test's locals by reference, so one still queued must not run after
    // that test has returned.
    MainThread::Clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(api_->port); }
  // Builds the sync without starting it, so a test can look at what the constructor loaded from
  // disk, or prepare the server, before anything is sent.
  std::unique_ptr<OnlineSync> Sync(const std::string& game, const std::string& url,
                                   const std::string& name = "Ann") {
    return std::make_unique<OnlineSync>(OnlineSync::Options{
        .serverUrl = url, .dataDir = (dir_ / game).string(), .displayName = name,
        .requestTimeoutMs = 5000, .verdictWaitSeconds = 5});
  }
  // The token of the player a game's device signs in as.
  std::string TokenOf(const std::string& game) {
    // Needs a sync already built for this game, since its constructor writes the device file;
    // without the file the parse throws.
    std::ifstream in(dir_ / game / "online" / "device.json");
    const json device = json::parse(in);
    return api_->Call("POST", "/v1/sessions",
                      {{"deviceId", device["deviceId"]}, {"deviceSecret", device["deviceSecret"]}})
        .body.value("token", "");
  }
  json Board() {
    return api_->Call("GET", "/v1/leaderboards/" + BestTimeBoard() + "/entries").body["entries"];
  }

  fs::path dir_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<ApiHarness> api_;
};

// Two sessions over one directory: the first meets a stopped server and leaves an outbox, the
// second loads that outbox and empties it.
TEST_F(OnlineSyncTest, WhatWaitsWhileTheServerIsDownIsKeptAndSentOnceItAnswers) {
  // Nothing listens on the API's port once it has stopped.
  const std::string deadUrl = Url();
  api_->http->Stop();
  {
    auto sync = Sync("game", deadUrl);
    sync->Start();
    sync->SubmitScore(BestTimeBoard(), 5000, ValidRecording(1));
    sync->SubmitScore(BestTimeBoard(), 6000, ValidRecording(2));  // replaces the one waiting
    sync->Increment("CgkI8J3k9ZkYEAIQBw", 2);
    sync->Save("GameSaveData", R"({"claimedRewardKeys":[]})", "Saved at noon", 60);
    // By default nlohmann's dump throws on a string that is not UTF-8, so these bytes show that
    // such a save can still be put into the JSON outbox.
    sync->Save("Other", "not text: \xff\xfe", "", 0);  // bytes that are not UTF-8
    sync->Finish(0.5);
    // Five calls leave four items: the two times on one board count once, then come the increment
    // and the saves of two different slots.
    EXPECT_EQ(sync->Waiting(), 4u);
  }
  const json kept = json::parse(std::ifstream(dir_ / "game" / "online" / "outbox.json"));
  ASSERT_EQ(kept["ops"].size(), 4u);
  EXPECT_EQ(kept["ops"][0]["score"], 6000);

  // The database is the same one, so only the address changes. The new harness is built before the
  // assignment destroys the old one.
  api_ = std::make_unique<ApiHarness>(*db_);  // the server is back, on another port
  auto sync = Sync("game", Url());
  // Counted before Start, so these items can only have come from the file.
  EXPECT_EQ(sync->Waiting(), 4u) << "the outbox of the earlier session";
  sync->Start();
  sync->Finish(20);
  EXPECT_EQ(sync->Waiting(), 0u);

  const json board = Board();
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["score"], 6000);
  EXPECT_EQ(board[0]["displayName"], "Ann");
  // The token comes from the same device credentials the sync used, so the reads below see that
  // player's achievements and saves.
  const std::string token = TokenOf("game");
  const json achievements = api_->Call("GET", "/v1/achievements", {}, token).body["achievements"];
  // Without this flag, a list that lacks the achievement would pass, because the check inside the
  // loop would not run.
  bool found = false;
  for (const json& a : achievements)
    if (a["id"] == "CgkI8J3k9ZkYEAIQBw") {
      found = true;
      EXPECT_EQ(a["currentSteps"], 2);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(api_->Call("GET", "/v1/saves/GameSaveData", {}, token).body["save"]["version"], 1);
}

// Finish has to return within its own limit even while a request is stuck waiting for an answer.
TEST_F(OnlineSyncTest, AServerThatNeverAnswersDoesNotHoldTheGamesExit) {
  // It takes the connection and says nothing.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then writes the
  // chosen port back here.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nothing calls accept, yet the kernel completes connections from the backlog, so the client
  // connects and then waits for a reply.
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t size = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  // Built by hand because Sync sets a 5 s request timeout. With 60 s, a return within the 5 s
  // checked below cannot be the request timing out.
  auto sync = std::make_unique<OnlineSync>(OnlineSync::Options{
      .serverUrl = url, .dataDir = (dir_ / "game").string(), .displayName = "Ann",
      .requestTimeoutMs = 60000});
  sync->Start();
  sync->SubmitScore(BestTimeBoard(), 5000, ValidRecording(8));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the sign-in is under way
  const auto start = std::chrono::steady_clock::now();
  sync->Finish(0.5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(sync->Waiting(), 1u) << "kept for the next start";
  ::close(listener);
}

TEST_F(OnlineSyncTest, ATimeTheServerRefusesIsDroppedNotSentAgain) {
  // Set before the sync starts, so no submission can meet the verifier's default verdict. Only the
  // reason is filled in; the untouched accepted field counts as a refusal.
  api_->verifier.verdict = [](const server::VerifyRequest&) {
    server::VerifyVerdict v;
    v.reason = "its replay shows 100 ms";
    return v;
  };
  // Made before the sync, so that its whole session is captured.
  LogCapture log;
  auto sync = Sync("game", Url());
  sync->Start();
  sync->SubmitScore(BestTimeBoard(), 5000, ValidRecording(3));
  // And one the API turns away before any replay: a bot's run.
  sync->SubmitScore("not-a-board", 5000, ValidRecording(4));
  sync->Finish(20);
  // A refusal settles an item just as an acceptance does, whether it came from the verifier or
  // from the API itself.
  EXPECT_EQ(sync->Waiting(), 0u);
  // One call for two submissions: the unknown board did not get as far as the verifier, and the
  // refused time was not sent to it a second time.
  EXPECT_EQ(api_->verifier.Calls(), 1);
  EXPECT_TRUE(Board().empty());
  // The verifier's own words travel through the API's answer into the game's log, next to the
  // score and the board.
  EXPECT_TRUE(log.ContainsSubstring("refused the best time 5000 ms on " + BestTimeBoard() +
                                    ": its replay shows 100 ms"));
  EXPECT_TRUE(log.ContainsSubstring("not-a-board"));
}

TEST_F(OnlineSyncTest, ASaveConflictGoesToTheLongerPlay) {
  struct Case {
    double theirPlay;
    double ourPlay;
    const char* expectedData;
  };
  // With 500 s against our 100 s the server's copy stays; with 100 s against our 500 s ours
  // replaces it.
  for (const Case& c : {Case{500, 100, "theirs"}, Case{100, 500, "ours"}}) {
    SCOPED_TRACE(c.expectedData);
    // A name per case gives each its own device and player. The database is shared by both rounds,
    // so with one name the second PUT at version 0 would find the slot already written.
    const std::string game = std::string("game-") + c.expectedData;
    auto sync = Sync(game, Url());
    const std::string token = TokenOf(game);
    // Another copy of the game wrote the slot first; this one has never seen a version.
    ASSERT_EQ(api_->Call("PUT", "/v1/saves/GameSaveData",
                         {{"version", 0}, {"data", "theirs"}, {"playedSeconds", c.theirPlay}},
                         token)
                  .status,
              200);
    // Started only once the other copy's write is in; otherwise our save could arrive first and
    // there would be no conflict to settle.
    sync->Start();
    sync->Save("GameSaveData", "ours", "", c.ourPlay);
    sync->Finish(20);
    // The outbox is empty in both cases: a save that loses is settled, not kept for another try.
    EXPECT_EQ(sync->Waiting(), 0u);
    EXPECT_EQ(api_->Call("GET", "/v1/saves/GameSaveData", {}, token).body["save"]["data"],
              c.expectedData);
  }
}

TEST_F(OnlineSyncTest, TheSharedBoardComesBackOnTheGameLoopWithThePlayersOwnEntry) {
  // The rivals score 10000 to 10004 and Ann 4000. The higher time ranks first, so the top three
  // begin at 10004 and Ann comes sixth.
  for (int i = 0; i < 5; ++i) {
    const std::string token = api_->SignIn("Rival" + std::to_string(i));
    api_->Call("POST", "/v1/leaderboards/" + BestTimeBoard() + "/submissions?wait=10",
               {{"score", 10000 + i}, {"recording", ValidRecording(100 + i)}}, token);
  }
  auto sync = Sync("game", Url(), "Ann");
  sync->Start();
  sync->SubmitScore(BestTimeBoard(), 4000, ValidRecording(5));
  sync->Finish(20);
  // The same object is started again. The Finish before it gave Ann's time the chance to reach the
  // board, so the fetch can find her entry.
  sync->Start();

  std::optional<SharedBoard> got;
  bool answered = false;
  sync->FetchBoard(BestTimeBoard(), 3, [&](const std::optional<SharedBoard>& b) {
    answered = true;
    got = b;
  });
  // Waits at most 5 s, 500 turns of 10 ms, for the answer to be queued. It watches the queue and
  // not the flag, since the callback runs only in RunPending.
  for (int i = 0; i < 500 && MainThread::PendingCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(answered) << "only the game loop runs the answer";
  MainThread::RunPending();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->top.size(), 3u);
  EXPECT_EQ(got->top[0].score, 10004);
  EXPECT_FALSE(got->top[0].mine);
  ASSERT_TRUE(got->me.has_value());
  // Rank 6 lies outside the three rows asked for, so the player's own entry has to come beside the
  // top list and not from within it.
  EXPECT_EQ(got->me->rank, 6);
  EXPECT_EQ(got->me->displayName, "Ann");
  EXPECT_TRUE(got->me->mine);

  // No server: none, so the screen says it is offline.
  sync->Finish(0);
  // The new sync is built before the old one is destroyed, both over the same files, which is why
  // the old one is finished first.
  sync = Sync("game", "http://127.0.0.1:1");  // nothing listens there
  sync->Start();
  // Only the flag is reset. The board from the first fetch is still in got, so its being empty
  // below proves that the callback was handed no board.
  answered = false;
  sync->FetchBoard(BestTimeBoard(), 3, [&](const std::optional<SharedBoard>& b) {
    answered = true;
    got = b;
  });
  for (int i = 0; i < 1000 && MainThread::PendingCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  MainThread::RunPending();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(got.has_value());
  sync->Finish(0);
}

// Reading a JSON value as the wrong type throws in nlohmann, and an exception that leaves a
// thread's function ends the whole process, so such answers must be caught where they are read.
TEST_F(OnlineSyncTest, AnswersOfTheWrongShapeAreNeverTrustedAndNeverEndTheGame) {
  // A server whose every answer has the right names and the wrong kinds of value.
  httplib::Server hostile;
  hostile.Post("/v1/sessions", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"token":"t","playerId":1,"displayName":"Ann"})", "application/json");
  });
  hostile.Post(R"(/v1/leaderboards/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"submission":{"id":"x","status":["accepted"]}})", "application/json");
  });
  hostile.Get(R"(/v1/leaderboards/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"entries":[{"rank":"first","score":[1],"displayName":null}],
                        "me":{"playerId":"me"}})",
                    "application/json");
  });
  // Binding first makes the port known before the serving thread runs; listen_after_bind blocks
  // until stop is called, hence a thread of its own.
  const int port = hostile.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { hostile.listen_after_bind(); });

  LogCapture log;
  auto sync = Sync("game", "http://127.0.0.1:" + std::to_string(port));
  sync->Start();
  sync->SubmitScore(BestTimeBoard(), 5000, ValidRecording(9));
  // Starts with a board in it, so that finding it empty later shows the callback really delivered
  // none.
  std::optional<SharedBoard> got{SharedBoard{}};
  bool answered = false;
  sync->FetchBoard(BestTimeBoard(), 3, [&](const std::optional<SharedBoard>& b) {
    answered = true;
    got = b;
  });
  for (int i = 0; i < 500 && MainThread::PendingCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  MainThread::RunPending();
  sync->Finish(0.5);
  // Must come before the join, which would otherwise wait forever on the listening loop.
  hostile.stop();
  serving.join();

  EXPECT_TRUE(answered) << "the board's answer always comes back";
  EXPECT_FALSE(got.has_value()) << "no row made of values of the wrong kind";
  EXPECT_EQ(sync->Waiting(), 1u) << "the time is kept for a server that answers properly";
  EXPECT_TRUE(log.ContainsSubstring("could not be read"));
}

TEST_F(OnlineSyncTest, TheDeviceKeepsOneIdentityAndItsSecretStaysOutOfTheLog) {
  LogCapture log;
  std::string secret;
  {
    auto sync = Sync("game", Url());
    sync->Start();
    sync->SubmitScore(BestTimeBoard(), 4000, ValidRecording(6));
    sync->Finish(20);
    const json device = json::parse(std::ifstream(dir_ / "game" / "online" / "device.json"));
    // Taken from the file, so the log is searched at the end for the actual secret of this device.
    secret = device["deviceSecret"];
    EXPECT_EQ(device["deviceId"], sync->DeviceId());
  }
  const auto perms = fs::status(dir_ / "game" / "online" / "device.json").permissions();
  // No bit for group or others may be set: mode 0600 passes, 0640 does not.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  auto again = Sync("game", Url());
  again->Start();
  // 4500 beats the earlier 4000, so a single row showing 4500 means the second session played as
  // the same player.
  again->SubmitScore(BestTimeBoard(), 4500, ValidRecording(7));
  again->Finish(20);
  const json board = Board();
  ASSERT_EQ(board.size(), 1u) << "the same player, not a second one";
  EXPECT_EQ(board[0]["score"], 4500);
  EXPECT_FALSE(log.ContainsSubstring(secret));
}

// The device's identity is the player's account on the server: a damaged file is kept beside
// the new one, one that cannot be read is never replaced (the sync is off for the session
// instead), and without a data directory nothing is written anywhere.
TEST_F(OnlineSyncTest, ItsFilesDamagedOrUnreadableAreKeptAndNeverTrusted) {
  // DataFile keeps state beyond a single sync, so it is cleared here and again at the end, to keep
  // this test and its neighbours apart.
  DataFile::ResetSessionForTests();
  const fs::path online = dir_ / "game" / "online";
  // Returns the contents of the files whose name begins with the given name and ".corrupt-".
  // Directory order is not defined, so contents are compared only where one file is expected.
  const auto asides = [&](const std::string& name) {
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(online))
      if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0)
        kept.push_back(ReadFile(e.path()));
    return kept;
  };
  {
    SCOPED_TRACE("damaged");
    fs::create_directories(online);
    // The temporary stream closes at the end of the statement, so the broken text is on disk
    // before the sync is built.
    std::ofstream(online / "device.json") << "{\"deviceId\": \"rf-trunc";
    std::ofstream(online / "outbox.json") << "[1,";
    auto sync = Sync("game", "http://127.0.0.1:1");
    EXPECT_TRUE(sync->Usable());
    EXPECT_EQ(asides("device.json"), std::vector<std::string>{"{\"deviceId\": \"rf-trunc"});
    EXPECT_EQ(asides("outbox.json"), std::vector<std::string>{"[1,"});
    EXPECT_EQ(json::parse(ReadFile(online / "device.json"))["deviceId"], sync->DeviceId());
  }
  {
    // Items the worker would have thrown on (a kind that is no text, a step count that is no
    // number, an id at the end of its range) are dropped; the sound one stays, and the file
    // as it was is kept aside.
    SCOPED_TRACE("items of the wrong kind");
    // The last id is the largest int64_t, so counting on from it would overflow. Of the four items
    // only id 3 is left.
    const std::string outbox = json{
        {"nextId", 9},
        {"ops",
         {{{"id", 1}, {"kind", 7}},
          {{"id", 2}, {"kind", "increment"}, {"achievement", "a"}, {"steps", "two"}, {"opId", "o"}},
          {{"id", 3}, {"kind", "progress"}, {"achievement", "a"}, {"percent", 50}},
          {{"id", 9223372036854775807LL},
           {"kind", "progress"},
           {"achievement", "b"},
           {"percent", 10}}}}}.dump();
    std::ofstream(online / "outbox.json", std::ios::trunc) << outbox;
    // One bad version must not cost the others: "two" goes, while 3 stays under its key.
    std::ofstream(online / "state.json") << R"({"saveVersions": {"GameSaveData": "two", "x": 3}})";
    auto sync = Sync("game", "http://127.0.0.1:1");
    ASSERT_EQ(sync->Waiting(), 1u);
    EXPECT_EQ(sync->Outbox()[0]["id"], 3);
    // The directory was not cleared after the first block, so its copy and the new one must both
    // be there.
    EXPECT_EQ(asides("outbox.json").size(), 2u);  // the earlier copy is kept too
    EXPECT_EQ(json::parse(ReadFile(online / "state.json"))["saveVersions"],
              (json{{"x", 3}}));
  }
  {
    SCOPED_TRACE("a directory in its place");
    // A directory in place of the file defeats reading and replacing whatever user runs the test,
    // while permission bits would not stop root.
    fs::remove_all(online);
    fs::create_directories(online / "device.json");
    auto sync = Sync("game", "http://127.0.0.1:1");
    EXPECT_FALSE(sync->Usable());
    // The calls are still accepted when the sync is off; they just leave no outbox behind.
    sync->Start();
    sync->SubmitScore(BestTimeBoard(), 5000, ValidRecording(1));
    sync->Finish(0);
    EXPECT_TRUE(fs::is_directory(online / "device.json"));
    EXPECT_FALSE(fs::exists(online / "outbox.json"));
  }
  {
    SCOPED_TRACE("no data directory");
    const fs::path cwd = fs::current_path();
    // An empty working directory makes a stray file visible, as a path built from an empty data
    // directory could end up relative to it.
    fs::create_directories(dir_ / "cwd");
    fs::current_path(dir_ / "cwd");
    OnlineSync::Options options;
    options.serverUrl = "http://127.0.0.1:1";  // and no data directory
    auto sync = std::make_unique<OnlineSync>(options);
    sync->SubmitScore(BestTimeBoard(), 5000, ValidRecording(1));
    EXPECT_FALSE(sync->Usable());
    EXPECT_TRUE(fs::is_empty(dir_ / "cwd"));
    // Put back before TearDown deletes the directory, so that later tests do not run in one that
    // is gone.
    fs::current_path(cwd);
  }
  DataFile::ResetSessionForTests();
}

// An empty result means the URL may be used. https may name any host, while plain http must name
// the loopback.
TEST(ServerUrlTest, PlainHttpOnlyReachesThisMachine) {
  for (const char* ok : {"https://scores.example.org", "https://scores.example.org:8443/",
                         "http://127.0.0.1:8420", "http://localhost:8420", "http://[::1]:8420"})
    EXPECT_EQ(ServerUrlProblem(ok), "") << ok;
  for (const char* bad : {"http://scores.example.org", "ftp://127.0.0.1", "127.0.0.1:8420",
                          "https://user:pw@scores.example.org", "https://", "http://10.0.0.5"})
    EXPECT_NE(ServerUrlProblem(bad), "") << bad;
}

}  // namespace
}  // namespace server_test
