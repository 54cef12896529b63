// The game and rockfall-server as processes on loopback, on SQLite and on PostgreSQL: games
// played headless with their own data directories share one board, every time on it proven by
// the server replaying the game's recording; forged times are refused; and neither a server
// that is down nor one killed in the middle of a verification loses a time.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/server/server_fixture.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace server_test {
namespace {

pid_t Spawn(std::vector<std::string> args, const fs::path& output,
            const std::vector<std::string>& extraEnv = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class EndToEndTest : public BackendTest {
 protected:
  void TearDown() override {
    if (server_ > 0) StopServer(SIGTERM);
    BackendTest::TearDown();
  }

  // rockfall-server on a free loopback port; `game` replays the recordings.
  void StartServer(const std::string& game = ROCKFALL_EXE) {
    const fs::path portFile = dir_ / "port";
    fs::remove(portFile);
    std::vector<std::string> env;
    if (!db_->Url().empty()) env.push_back("ROCKFALL_DATABASE_URL=" + db_->Url());
    server_ = Spawn({ROCKFALL_SERVER_EXE, "--data", (dir_ / "server").string(), "--listen",
                     "127.0.0.1:0", "--port-file", portFile.string(), "--instance", "e2e",
                     "--game", game, "--verify-workers", "2"},
                    dir_ / "server.log", env);
    ASSERT_GT(server_, 0);
    for (int i = 0; i < 1000 && !fs::exists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(portFile)) << ReadFile(dir_ / "server.log");
    port_ = std::stoi(ReadFile(portFile));
  }
  void StopServer(int sig) {
    ::kill(server_, sig);
    Wait(server_);
    server_ = -1;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // One headless session of the game against `url`; its output.
  std::string Play(const std::string& data, const std::string& url, std::vector<std::string> more) {
    std::vector<std::string> args = {ROCKFALL_EXE,    "--headless", "--data-dir",
                                     (dir_ / data).string(), "--game-service", "online",
                                     "--server",      url};
    args.insert(args.end(), more.begin(), more.end());
    const fs::path out = dir_ / (data + ".log");
    fs::remove(out);
    const pid_t pid = Spawn(args, out);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(out);
    return ReadFile(out);
  }
  static int64_t ReportedMs(const std::string& output) {
    std::smatch m;
    return std::regex_search(output, m, std::regex("Reported best time of (\\d+) ms"))
               ? std::stoll(m[1].str())
               : -1;
  }

  httplib::Result Call(const std::string& method, const std::string& path, const json& body = {},
                       const std::string& token = "") {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return method == "GET" ? client.Get(path, headers)
                           : client.Post(path, headers, body.dump(), "application/json");
  }
  json Board() {
    auto r = Call("GET", "/v1/leaderboards/" + BestTimeBoard() + "/entries");
    return r ? json::parse(r->body)["entries"] : json::array();
  }
  // Polls the board until it holds `n` entries (a verification takes its time).
  json BoardOf(size_t n) {
    json board;
    for (int i = 0; i < 600; ++i) {
      board = Board();
      if (board.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return board;
  }

  pid_t server_ = -1;
  int port_ = 0;
};

TEST_P(EndToEndTest, TwoGamesShareOneBoardOfProvenTimesAndForgedOnesAreRefused) {
  StartServer();
  // Fixed seeds: about one in twenty lives through 900 frames and sets no time.
  const std::string ann =
      Play("ann", Url(), {"--play", "--frames", "900", "--seed", "1", "--gs-player", "Ann"});
  const std::string bob =
      Play("bob", Url(), {"--play", "--frames", "1500", "--seed", "7", "--gs-player", "Bob"});
  const int64_t annMs = ReportedMs(ann), bobMs = ReportedMs(bob);
  ASSERT_GT(annMs, 0) << ann;
  ASSERT_GT(bobMs, 0) << bob;
  ASSERT_NE(annMs, bobMs);

  json board = BoardOf(2);
  ASSERT_EQ(board.size(), 2u) << ReadFile(dir_ / "server.log");
  std::map<std::string, int64_t> scores;
  for (const json& e : board) scores[e["displayName"]] = e["score"];
  EXPECT_EQ(scores["Ann"], annMs);
  EXPECT_EQ(scores["Bob"], bobMs);
  EXPECT_EQ(board[0]["score"], std::max(annMs, bobMs));

  // A cheat takes Ann's recording and claims more; or claims a time with no recording; or
  // sends the recording of another version of the game.
  auto signIn = Call("POST", "/v1/sessions",
                     {{"deviceId", DeviceId("mallory")}, {"deviceSecret", DeviceSecret("mallory")},
                      {"displayName", "Mallory"}});
  ASSERT_TRUE(signIn);
  const std::string token = json::parse(signIn->body)["token"];
  const std::string recording = ReadFile(dir_ / "ann" / "best-run.rfreplay");
  ASSERT_FALSE(recording.empty());
  const std::string submit = "/v1/leaderboards/" + BestTimeBoard() + "/submissions?wait=30";
  auto r = Call("POST", submit, {{"score", annMs + 60000}, {"recording", recording}}, token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json::parse(r->body)["submission"]["status"], "refused");
  EXPECT_THAT(json::parse(r->body)["submission"]["reason"].get<std::string>(),
              HasSubstr("its replay shows " + std::to_string(annMs) + " ms"));

  r = Call("POST", submit, {{"score", 99000}}, token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400) << r->body;

  std::string otherVersion = std::regex_replace(recording, std::regex("\ngame [^\n]*\n"),
                                                "\ngame 0.0.1\n");
  r = Call("POST", submit, {{"score", annMs}, {"recording", otherVersion}}, token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422) << r->body;

  EXPECT_EQ(Board().size(), 2u);
  const std::string log = ReadFile(dir_ / "server.log");
  EXPECT_THAT(log, HasSubstr("claims " + std::to_string(annMs) + " ms): accepted"));
  EXPECT_THAT(log, HasSubstr("claims " + std::to_string(annMs + 60000) + " ms): refused"));
  for (const char* file : {"ann/online/device.json", "bob/online/device.json"})
    EXPECT_THAT(log, Not(HasSubstr(json::parse(ReadFile(dir_ / file))["deviceSecret"]
                                       .get<std::string>())));
}

TEST_P(EndToEndTest, NoTimeIsLostToAServerThatIsDownOrKilledWhileItVerifies) {
  // Played while no server answers: the time waits in the game's outbox.
  const std::string offline =
      Play("ann", "http://127.0.0.1:1",
           {"--play", "--frames", "900", "--seed", "1", "--gs-player", "Ann"});
  const int64_t annMs = ReportedMs(offline);
  ASSERT_GT(annMs, 0) << offline;
  EXPECT_THAT(ReadFile(dir_ / "ann" / "online" / "outbox.json"), HasSubstr("\"score\""));

  // The server is up again, but slow to verify; the next start of the game sends the time, the
  // server acknowledges it, and dies before its verdict.
  const fs::path slowGame = dir_ / "slow-game.sh";
  std::ofstream(slowGame) << "#!/bin/sh\nsleep 4\nexec " << ROCKFALL_EXE << " \"$@\"\n";
  fs::permissions(slowGame, fs::perms::owner_all);
  StartServer(slowGame.string());
  const std::string sent = Play("ann", Url(), {"--frames", "30", "--gs-player", "Ann"});
  EXPECT_THAT(sent, HasSubstr("(submission 1, pending)")) << sent;
  EXPECT_EQ(json::parse(ReadFile(dir_ / "ann" / "online" / "outbox.json"))["ops"].size(), 0u);
  StopServer(SIGKILL);

  // Restarted, it takes up what it had acknowledged.
  StartServer();
  const json board = BoardOf(1);
  ASSERT_EQ(board.size(), 1u) << ReadFile(dir_ / "server.log");
  EXPECT_EQ(board[0]["score"], annMs);
  EXPECT_EQ(board[0]["displayName"], "Ann");
}

INSTANTIATE_TEST_SUITE_P(Backends, EndToEndTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace server_test
