// The HTTP API on a loopback port, the same tests on SQLite and on PostgreSQL, with a verifier
// the test scripts (the real one has its own tests).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/replay.h"
#include "engine/version.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Sends real HTTP requests to the API and checks the status, the JSON body and at times the stored
// row, with each test run on both databases. Start() builds a harness over the fixture's database,
// and a test may call it again to use other limits. The harness holds a clock that tests move by
// hand through nowMs, and a verifier whose verdict they can replace and whose calls they can
// count. Most tests sign in for a token first and pass it to Submit() or Call().
class ApiTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp returns from that function only, so this one must stop by itself
    // before it uses a database that may not be there.
    if (IsSkipped()) return;
    Start(ApiHarness::Relaxed());
  }
  void TearDown() override {
    api_.reset();  // before its database goes
    BackendTest::TearDown();
  }
  void Start(server::ApiConfig config) {
    // The old harness goes before the new one is built. The assignment alone would build the new
    // one first, and for a moment two would be using the same database.
    api_.reset();
    api_ = std::make_unique<ApiHarness>(*db_, config);
  }
  // With the default wait the reply comes back with the verdict, so tests can read it at once. A
  // wait of 0 returns while the submission is still pending.
  ApiHarness::Reply Submit(const std::string& token, int64_t score, const std::string& recording,
                           int wait = 10) {
    return api_->Call("POST",
                      "/v1/leaderboards/" + BestTimeBoard() + "/submissions?wait=" +
                          std::to_string(wait),
                      {{"score", score}, {"recording", recording}}, token);
  }
  std::unique_ptr<ApiHarness> api_;
};

TEST_P(ApiTest, ADeviceSignsInWithItsSecretAndGetsASessionThatExpires) {
  const json device = {{"deviceId", DeviceId("ann")}, {"deviceSecret", DeviceSecret("ann")}};
  auto r = api_->Call("POST", "/v1/sessions", device);
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_TRUE(r.body["created"].get<bool>());
  const std::string token = r.body["token"];
  const int64_t player = r.body["playerId"];
  EXPECT_THAT(r.body["displayName"].get<std::string>(), HasSubstr("Player-"));

  // The same id and secret find the same player, so the status is 200 instead of 201, and the name
  // sent along replaces the generated one.
  r = api_->Call("POST", "/v1/sessions",
                 {{"deviceId", DeviceId("ann")}, {"deviceSecret", DeviceSecret("ann")},
                  {"displayName", "Ann Lee"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["playerId"], player);
  EXPECT_EQ(r.body["displayName"], "Ann Lee");
  EXPECT_NE(r.body["token"], token) << "each sign-in its own session";

  r = api_->Call("POST", "/v1/sessions",
                 {{"deviceId", DeviceId("ann")}, {"deviceSecret", DeviceSecret("eve")}});
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"]["code"], "bad_credentials");
  // Searches the whole reply, so the true secret may not turn up in any field of the error.
  EXPECT_EQ(r.body.dump().find(DeviceSecret("ann")), std::string::npos);

  // The first token still works after the second sign-in and shows the new name, so a sign-in does
  // not end earlier sessions.
  EXPECT_EQ(api_->Call("GET", "/v1/me", {}, token).body["displayName"], "Ann Lee");
  EXPECT_EQ(api_->Call("GET", "/v1/me").status, 401);
  EXPECT_EQ(api_->Call("GET", "/v1/me", {}, "not-a-token-of-ours-at-all").status, 401);
  // The clock moves by exactly the session's length, so a session must already be over at that
  // very moment.
  api_->nowMs += ApiHarness::Relaxed().sessionMs;
  r = api_->Call("GET", "/v1/me", {}, token);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"]["code"], "session_expired");
}

TEST_P(ApiTest, DisplayNamesAndDeviceIdsAreCheckedForLengthAndCharacters) {
  const std::string token = api_->SignIn("Ann");
  struct Case {
    const char* name;
    bool ok;
  };
  // The cases sit close to the rules: three characters pass and two fail, and a name of 21 fails.
  // One space inside a name passes, while a double, leading or trailing one fails, as does a
  // letter outside ASCII.
  for (const Case& c : {Case{"Bob", true}, Case{"Mary-Jane_2.0", true}, Case{"A B", true},
                        Case{"ab", false}, Case{"twenty-one-characters", false},
                        Case{"a  b", false}, Case{" ab", false}, Case{"ab ", false},
                        Case{"semi;colon", false}, Case{"K\xc3\xa4the", false},
                        Case{"new\nline", false}}) {
    const auto r = api_->Call("PATCH", "/v1/me", {{"displayName", c.name}}, token);
    EXPECT_EQ(r.status, c.ok ? 200 : 400) << c.name << ": " << r.body;
    if (!c.ok) {
      EXPECT_EQ(r.body["error"]["code"], "bad_display_name") << c.name;
    }
  }
  // The first id fails on length. The other two are longer, but hold a space or a slash.
  for (const char* id : {"short", "has space in it here", "bad/character/0123456"}) {
    const auto r = api_->Call("POST", "/v1/sessions",
                              {{"deviceId", id}, {"deviceSecret", DeviceSecret("x")}});
    EXPECT_EQ(r.status, 400) << id;
  }
}

TEST_P(ApiTest, BadRequestsGetAClearJsonErrorWithTheirStatus) {
  const std::string token = api_->SignIn("Ann");
  const std::string board = "/v1/leaderboards/" + BestTimeBoard() + "/submissions";
  struct Case {
    const char* what;
    std::string path, body, type;
    int status;
    const char* code;
  };
  // Fifty arrays inside one another are valid JSON, so depth alone is the reason to refuse them.
  const std::string deep = std::string(50, '[') + std::string(50, ']');
  // The huge score, 4294967296, is 2^32: cut to 32 bits it would become 0, so the range must be
  // checked on the full number. The oversized name has 70 << 10 = 71680 letters.
  const std::vector<Case> cases = {
      {"malformed JSON", board, "{\"score\": 12,", "application/json", 400, "bad_json"},
      {"not an object", board, "[1, 2]", "application/json", 400, "bad_json"},
      {"nested too deep", board, "{\"a\": " + deep + "}", "application/json", 400, "bad_json"},
      {"wrong type", board, R"({"score": "12", "recording": "x"})", "application/json", 400,
       "wrong_type"},
      {"wrong type of recording", board, R"({"score": 12, "recording": 7})", "application/json",
       400, "wrong_type"},
      {"missing field", board, R"({"score": 12})", "application/json", 400, "missing_field"},
      {"score out of range", board, R"({"score": 0, "recording": "x"})", "application/json", 400,
       "out_of_range"},
      {"huge score", board, R"({"score": 4294967296, "recording": "x"})",
       "application/json", 400, "out_of_range"},
      {"not JSON", board, "score=12", "application/x-www-form-urlencoded", 415,
       "unsupported_media_type"},
      {"unknown board", "/v1/leaderboards/nope/submissions", R"({"score": 1, "recording": "x"})",
       "application/json", 404, "unknown_leaderboard"},
      {"unknown route", "/v1/nothing", "{}", "application/json", 404, "not_found"},
      {"oversized body", "/v1/me", "{\"displayName\": \"" + std::string(70 << 10, 'a') + "\"}",
       "application/json", 413, "too_large"},
  };
  for (const Case& c : cases) {
    // Raw sends the body and content type just as given, which lets a case send text that is not
    // JSON at all.
    const auto r = api_->Raw(c.path == "/v1/me" ? "PATCH" : "POST", c.path, c.body, c.type, token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(r.body["error"]["code"], c.code) << c.what;
    EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty()) << c.what;
  }
  // Past the largest body any request may have, httplib refuses before reading it: still JSON.
  const auto r = api_->Raw("POST", board, std::string(api_->api->MaxRequestBytes() + 10, ' '),
                           "application/json", token);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body["error"]["code"], "too_large");
}

TEST_P(ApiTest, AVerifiedTimeGoesOnTheBoardAndARefusedOneDoesNot) {
  const std::string ann = api_->SignIn("Ann"), bob = api_->SignIn("Bob");
  // The wait of 0 brings back 202 and "pending". The GET below then waits for the verdict on the
  // same id.
  auto r = Submit(ann, 65432, ValidRecording(1), 0);
  ASSERT_EQ(r.status, 202) << r.body;
  EXPECT_EQ(r.body["submission"]["status"], "pending");
  const int64_t id = r.body["submission"]["id"];
  r = api_->Call("GET", "/v1/submissions/" + std::to_string(id) + "?wait=10", {}, ann);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["submission"]["status"], "accepted");
  EXPECT_EQ(r.body["submission"]["provedScore"], 65432);
  // Another player's submission is not theirs to see.
  EXPECT_EQ(api_->Call("GET", "/v1/submissions/" + std::to_string(id), {}, bob).status, 404);

  // The same recording again (a client retrying) is the same submission, replayed once.
  r = Submit(ann, 65432, ValidRecording(1));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["submission"]["id"], id);
  // Still one call after two posts, so the second was answered from the stored submission.
  EXPECT_EQ(api_->verifier.Calls(), 1);

  // Fills in only the proved score and the reason and leaves the rest of the verdict at its
  // defaults, which the API reports as refused.
  api_->verifier.verdict = [](const server::VerifyRequest&) {
    server::VerifyVerdict v;
    v.provedScore = 1000;
    v.reason = "it claims 99000 ms, and its replay shows 1000 ms";
    return v;
  };
  r = Submit(bob, 99000, ValidRecording(2));
  // A refusal after a replay is a normal result with status 200. A recording turned down before
  // any replay gets 422, as the next test shows.
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["submission"]["status"], "refused");
  EXPECT_THAT(r.body["submission"]["reason"].get<std::string>(), HasSubstr("1000 ms"));

  r = api_->Call("GET", "/v1/leaderboards/" + BestTimeBoard() + "/entries", {}, bob);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body["entries"].size(), 1u);
  EXPECT_EQ(r.body["entries"][0]["displayName"], "Ann");
  EXPECT_EQ(r.body["entries"][0]["score"], 65432);
  // Bob sent his token, so "me" is present but null. Without a token the field is left out, as the
  // paging test checks.
  EXPECT_TRUE(r.body["me"].is_null()) << "Bob has no entry";
  EXPECT_EQ(r.body["next"], nullptr);
}

TEST_P(ApiTest, RecordingsThatCannotBeProvenAreRefusedAtOnceWithTheReasonKept) {
  const std::string ann = api_->SignIn("Ann");
  std::string damaged = ValidRecording(3);
  // The text "\nseed " is 6 characters long, so this changes the first character of the seed's
  // value and nothing else.
  damaged[damaged.find("\nseed ") + 6] ^= 1;
  // The next two cases are edited as parsed replays and written out again with Serialize(). They
  // are refused for their version or assets and not as damaged, unlike text edited in place.
  Replay other;
  ASSERT_TRUE([&] {
    std::string e;
    return Replay::Parse(ValidRecording(4), other, e);
  }());
  other.gameVersion = "9.9.9";
  Replay assets = other;
  // This copy began with the foreign version, so the real one is put back. Otherwise the version
  // could be the reason given and the assets would go untested.
  assets.gameVersion = kGameVersion;
  // Flipping one bit gives a different digest whatever the real one is.
  assets.assetsDigest ^= 1;
  struct Case {
    const char* what;
    std::string recording;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"damaged", damaged, "damaged"},
      {"not a recording", "hello", "not a Rockfall replay"},
      {"another version", other.Serialize(), "recorded by Rockfall 9.9.9"},
      {"other assets", assets.Serialize(), "other game content"},
      {"an option that writes files", ValidRecording(5, {"--screenshot=/tmp/x.png"}),
       "--screenshot"},
      {"the bot played", ValidRecording(6, {"--autoplay=true"}), "own bot"},
  };
  for (const Case& c : cases) {
    const auto r = Submit(ann, 5000, c.recording);
    EXPECT_EQ(r.status, 422) << c.what << ": " << r.body;
    EXPECT_EQ(r.body["error"]["code"], "refused") << c.what;
    EXPECT_THAT(r.body["submission"]["reason"].get<std::string>(), HasSubstr(c.reason)) << c.what;
    const int64_t id = r.body["submission"]["id"];
    // Read straight from storage: a recording refused with 422 still leaves a row that holds its
    // reason.
    const auto kept = api_->storage->GetSubmission(id);
    ASSERT_TRUE(kept) << c.what;
    EXPECT_THAT(kept->reason, HasSubstr(c.reason)) << "kept for the operator";
  }
  EXPECT_EQ(api_->verifier.Calls(), 0) << "nothing was worth replaying";

  auto config = ApiHarness::Relaxed();
  config.acceptBotRuns = true;
  config.maxRecordingFrames = 100;
  // The new harness has its own configuration, and the bot's player signs in to it afresh.
  Start(config);
  const std::string bot = api_->SignIn("Bot");
  EXPECT_EQ(Submit(bot, 5000, ValidRecording(7, {"--autoplay=true"})).status, 200);
  // One frame over the limit of 100. The bot's run just above used the same option that was
  // refused under the first configuration.
  const auto r = Submit(bot, 5000, ValidRecording(8, {}, 101));
  EXPECT_EQ(r.status, 422);
  EXPECT_THAT(r.body["error"]["message"].get<std::string>(), HasSubstr("101 frames"));
}

TEST_P(ApiTest, ListsPagesAndTheEntriesAroundThePlayer) {
  std::vector<std::string> tokens;
  // Runner i scores 10000 + 1000 * i, so Runner11 leads with 21000 and Runner3, with 13000, has
  // eight ahead and ranks 9th. Each sends a different recording, so none counts as a repeat.
  for (int i = 0; i < 12; ++i) {
    tokens.push_back(api_->SignIn("Runner" + std::to_string(i)));
    ASSERT_EQ(Submit(tokens.back(), 10000 + 1000 * i, ValidRecording(100 + i)).status, 200);
  }
  const std::string path = "/v1/leaderboards/" + BestTimeBoard();
  auto r = api_->Call("GET", path + "/entries?limit=5", {}, tokens[3]);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body["entries"].size(), 5u);
  EXPECT_EQ(r.body["entries"][0]["displayName"], "Runner11");
  // The player's own rank comes with the first page even though that page ends at rank 5.
  EXPECT_EQ(r.body["me"]["rank"], 9);
  std::vector<int64_t> ranks;
  std::string next = r.body["next"];
  for (const auto& e : r.body["entries"]) ranks.push_back(e["rank"]);
  // Twelve entries at five a page come as 5, 5 and 2. The last page has a null "next", which
  // becomes an empty string and ends the loop.
  while (!next.empty()) {
    r = api_->Call("GET", path + "/entries?limit=5&after=" + next);  // no token: no "me"
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.contains("me"));
    for (const auto& e : r.body["entries"]) ranks.push_back(e["rank"]);
    next = r.body["next"].is_null() ? "" : r.body["next"].get<std::string>();
  }
  // The exact list shows that no entry is skipped or repeated where one page meets the next.
  EXPECT_EQ(ranks, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  r = api_->Call("GET", path + "/around-me?count=2", {}, tokens[3]);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body["entries"].size(), 5u);
  // A count of 2 means two on each side: around rank 9 the list runs from 7 to 11, five entries in
  // all.
  EXPECT_EQ(r.body["entries"][0]["rank"], 7);
  EXPECT_EQ(r.body["me"]["displayName"], "Runner3");
  // Needs a token, unlike the plain list, because the entries are chosen around the player who
  // asks.
  EXPECT_EQ(api_->Call("GET", path + "/around-me").status, 401);

  // Values out of range are refused, not moved to the nearest valid one.
  for (const char* bad : {"/entries?limit=0", "/entries?limit=101", "/entries?limit=x",
                          "/entries?after=garbage", "/around-me?count=99"})
    EXPECT_EQ(api_->Call("GET", path + bad, {}, tokens[0]).status, 400) << bad;
  EXPECT_EQ(api_->Call("GET", "/v1/leaderboards").body["leaderboards"][0]["provedByReplay"], true);
}

TEST_P(ApiTest, ASaveWrittenFromAnOlderVersionGetsAConflictWithTheCurrentOne) {
  const std::string ann = api_->SignIn("Ann");
  // The version sent is the one the client last saw, with 0 for a save that does not exist yet.
  // Each accepted write stores the next number, so this one becomes 1.
  auto r = api_->Call("PUT", "/v1/saves/GameSaveData",
                      {{"version", 0}, {"data", R"({"claimedRewardKeys":[]})"}, {"playedSeconds", 3}},
                      ann);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["save"]["version"], 1);
  r = api_->Call("PUT", "/v1/saves/GameSaveData", {{"version", 1}, {"data", "newer"}}, ann);
  EXPECT_EQ(r.body["save"]["version"], 2);
  // The save is at version 2 by now, so a write based on 1 would overwrite data this client never
  // saw. The 409 carries the current save, so the client can settle the conflict without another
  // request.
  r = api_->Call("PUT", "/v1/saves/GameSaveData", {{"version", 1}, {"data", "older"}}, ann);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["error"]["code"], "conflict");
  EXPECT_EQ(r.body["current"]["version"], 2);
  EXPECT_EQ(r.body["current"]["data"], "newer");
  // Read again to show that the refused write changed nothing.
  EXPECT_EQ(api_->Call("GET", "/v1/saves/GameSaveData", {}, ann).body["save"]["data"], "newer");
  EXPECT_EQ(api_->Call("GET", "/v1/saves/Other", {}, ann).status, 404);
  EXPECT_EQ(api_->Call("GET", "/v1/saves/bad%20name", {}, ann).status, 404);
  EXPECT_EQ(api_->Call("PUT", "/v1/saves/S", {{"version", -1}, {"data", ""}}, ann).status, 400);
}

TEST_P(ApiTest, AchievementsCountStepsUnlockAndPayTheirRewardOnce) {
  const std::string ann = api_->SignIn("Ann");
  const server::AchievementInfo* steps = nullptr;
  const server::AchievementInfo* plain = nullptr;
  // Takes the first achievement of each kind that has a reward, so the test names no ids. The
  // pointers are used to the end of the test, so Catalogue() must keep returning the same object.
  for (const auto& a : Catalogue().achievements) {
    if (a.incremental && a.HasReward() && !steps) steps = &a;
    if (!a.incremental && a.HasReward() && !plain) plain = &a;
  }
  ASSERT_TRUE(steps && plain) << "the game's resources have both kinds";
  const std::string base = "/v1/achievements/";
  auto r = api_->Call("POST", base + steps->id + "/increment", {{"steps", 1}, {"opId", "a1"}}, ann);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["achievement"]["currentSteps"], 1);
  // The same opId marks this as a resend of the request above, so the count stays at 1.
  r = api_->Call("POST", base + steps->id + "/increment", {{"steps", 1}, {"opId", "a1"}}, ann);
  EXPECT_EQ(r.body["achievement"]["currentSteps"], 1) << "a resend counts once";
  // Nothing to claim while it is locked. This relies on the chosen achievement needing more than
  // one step.
  EXPECT_EQ(api_->Call("POST", base + steps->id + "/claim", json::object(), ann).status, 409);
  // Goes past the goal on purpose: with 10 steps in total, 1 + 10 would be 11, and the count must
  // stop at 10.
  r = api_->Call("POST", base + steps->id + "/increment", {{"steps", steps->totalSteps}}, ann);
  EXPECT_EQ(r.body["achievement"]["unlocked"], true);
  EXPECT_EQ(r.body["achievement"]["currentSteps"], steps->totalSteps);
  r = api_->Call("POST", base + steps->id + "/claim", json::object(), ann);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["reward"]["quantity"], steps->rewardQuantity);
  r = api_->Call("POST", base + steps->id + "/claim", json::object(), ann);
  EXPECT_EQ(r.status, 409);
  // A claim that comes too early is also a 409, so the code is what tells the two apart.
  EXPECT_EQ(r.body["error"]["code"], "already_claimed");

  // An achievement without steps cannot be incremented. It is moved by percent instead, and 100
  // unlocks it.
  EXPECT_EQ(api_->Call("POST", base + plain->id + "/increment", {{"steps", 1}}, ann).status, 422);
  EXPECT_EQ(api_->Call("POST", base + plain->id + "/progress", {{"percent", 100}}, ann)
                .body["achievement"]["unlocked"],
            true);
  EXPECT_EQ(api_->Call("POST", base + plain->id + "/progress", {{"percent", -1}}, ann).status, 400);
  EXPECT_EQ(api_->Call("POST", base + "nope/progress", {{"percent", 1}}, ann).status, 404);
  r = api_->Call("GET", "/v1/achievements", {}, ann);
  // The list covers the whole catalogue, including achievements this player never touched.
  EXPECT_EQ(r.body["achievements"].size(), Catalogue().achievements.size());
}

TEST_P(ApiTest, RateLimitsPerAddressAndPerPlayerAnswer429WithRetryAfter) {
  auto config = ApiHarness::Relaxed();
  // One submission is earned back each minute and at most two can be saved up, so the first two
  // pass and the third is refused.
  config.submissionRate = 1.0 / 60;
  config.submissionBurst = 2;
  Start(config);
  const std::string ann = api_->SignIn("Ann");
  EXPECT_EQ(Submit(ann, 1000, ValidRecording(1)).status, 200);
  EXPECT_EQ(Submit(ann, 1000, ValidRecording(2)).status, 200);
  auto r = Submit(ann, 1000, ValidRecording(3));
  EXPECT_EQ(r.status, 429);
  // The clock has not moved since the allowance ran out, so a full token is missing: 1 / (1/60) =
  // 60 seconds.
  EXPECT_EQ(r.retryAfter, "60");
  // Bob calls from the same address as Ann and still passes, so this limit is counted by player.
  EXPECT_EQ(Submit(api_->SignIn("Bob"), 1000, ValidRecording(4)).status, 200) << "per player";
  api_->nowMs += 60000;
  EXPECT_EQ(Submit(ann, 1000, ValidRecording(5)).status, 200) << "a token back after a minute";

  config = ApiHarness::Relaxed();
  config.addressRate = 1;
  // No sign-in in this part, as it would use up one of the three requests the address is allowed.
  config.addressBurst = 3;
  Start(config);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(api_->Call("GET", "/v1/leaderboards").status, 200);
  r = api_->Call("GET", "/v1/leaderboards");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body["error"]["code"], "rate_limited");
  // The answer is 429 and not 404, so the limit applies before the route is looked up.
  EXPECT_EQ(api_->Call("GET", "/v1/nothing").status, 429) << "unknown routes count too";
  // At one request a second, 1000 ms earns back exactly the one request made next.
  api_->nowMs += 1000;
  EXPECT_EQ(api_->Call("GET", "/v1/leaderboards").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
}  // namespace server_test
