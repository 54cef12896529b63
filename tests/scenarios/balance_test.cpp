// `--balance` plays its runs on threads, each run in a World of its own. A run must come out
// exactly as it does alone, or the report would depend on how the runs were spread over the
// threads; a stopped report leaves nothing behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/scenarios/rockfall_process.h"

namespace {

using rockfall_process::RockfallProcessTest;
using rockfall_process::RunResult;

class BalanceTest : public RockfallProcessTest {
 protected:
  BalanceTest() : RockfallProcessTest("balance") {}
};

// The report (from its blank line on) without its wall time, which differs from run to run.
std::string Report(const std::string& output) {
  const size_t from = output.find("\n\nbalance: ");
  if (from == std::string::npos) return "";
  return std::regex_replace(output.substr(from), std::regex("\\([0-9.]+ s wall for"), "(for");
}

// Every run plays in a fresh world of its own, whichever thread plays it and whatever the
// other threads play meanwhile.
TEST_F(BalanceTest, TheReportIsTheSameOnOneThreadAsOnSeveral) {
  std::string reports[2];
  for (const int jobs : {1, 3}) {
    const RunResult r = Rockfall({"--headless", "--balance", "7", "--seed", "20",
                                  "--balance-jobs", std::to_string(jobs), "--balance-png",
                                  Path("chart.png")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    reports[jobs == 1 ? 0 : 1] = Report(r.output);
  }
  EXPECT_NE(reports[0].find("balance: 7 runs\n"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[0], reports[1]);
}

// A report stopped part-way, by a SIGTERM to it or by the terminal's SIGINT to its whole
// process group, stops its runs and says so, leaving no file behind.
TEST_F(BalanceTest, AStoppedReportLeavesNoDirectoryAndNoProcess) {
  for (const bool wholeGroup : {false, true}) {
    SCOPED_TRACE(wholeGroup ? "SIGINT to the group" : "SIGTERM to the parent");
    const std::filesystem::path tmp = dir_ / (wholeGroup ? "tmp-int" : "tmp-term");
    std::filesystem::create_directories(tmp);
    const std::string out = (dir_ / "stopped.txt").string();
    std::vector<std::string> args = {ROCKFALL_EXE, "--headless", "--balance", "60000",
                                     "--balance-jobs", "2", "--balance-png",
                                     (dir_ / "chart.png").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"TMPDIR=" + tmp.string()};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).substr(0, 7) != "TMPDIR=") env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its own group, as in a terminal
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ROCKFALL_EXE, &files, &attr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);

    // Stopped once its runs are in play: its first line is printed as they start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;  // before its runs started: the report failed
    const auto started = [&] {
      return rockfall_process::ReadFile(out).find("balance: 60000 runs") != std::string::npos;
    };
    while (!started() && std::chrono::steady_clock::now() < deadline &&
           !(ended = waitpid(pid, &status, WNOHANG) == pid))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(ended) << rockfall_process::ReadFile(out);
    ASSERT_TRUE(started()) << rockfall_process::ReadFile(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (wholeGroup)
      kill(-pid, SIGINT);
    else
      kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << rockfall_process::ReadFile(out);
    EXPECT_EQ(WEXITSTATUS(status), 128 + (wholeGroup ? SIGINT : SIGTERM));
    EXPECT_NE(rockfall_process::ReadFile(out).find("stopped by a signal"), std::string::npos);
    // Nothing is left in the group.
    EXPECT_EQ(kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 0);
  }
}

}  // namespace
