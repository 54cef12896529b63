// `--balance` workers play each run in a copy of themselves forked after start-up. A run must
// come out exactly as it does in a process of its own, or the report would depend on how the
// runs were spread over the workers.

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

class BalanceWorkerTest : public RockfallProcessTest {
 protected:
  BalanceWorkerTest() : RockfallProcessTest("balance") {}
};

// The report line of `seed` in a run's output, or "" when there is none.
std::string RunLine(const std::string& output, const std::string& seed) {
  std::smatch m;
  const std::regex line("\\{\"seed\":" + seed + ",[^\\n]*\\}");
  return std::regex_search(output, m, line) ? m[0].str() : "";
}

TEST_F(BalanceWorkerTest, RunsInForkedCopiesMatchRunsInProcessesOfTheirOwn) {
  const RunResult batch = Rockfall(
      {"--headless", "--balance-child", "--balance-seeds", "4,5", "--data-dir", Path("batch")});
  ASSERT_EQ(batch.exitCode, 0) << batch.output;
  for (const std::string seed : {"4", "5"}) {
    SCOPED_TRACE("seed " + seed);
    const RunResult alone = Rockfall(
        {"--headless", "--balance-child", "--seed", seed, "--data-dir", Path("alone") + seed});
    ASSERT_EQ(alone.exitCode, 0) << alone.output;
    ASSERT_NE(RunLine(alone.output, seed), "") << alone.output;
    EXPECT_EQ(RunLine(batch.output, seed), RunLine(alone.output, seed));
  }
}

// A report stopped part-way, by a SIGTERM to it alone or by the terminal's SIGINT to its whole
// process group, stops its workers and their runs and removes its temporary directory. (A long
// one too: 30,000 seeds a worker, more than one argument can carry, so its runs start only if
// the seeds are handed over in parts.)
TEST_F(BalanceWorkerTest, AStoppedReportLeavesNoDirectoryAndNoProcess) {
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

    // Stopped once runs have made their data directories, so workers and runs are in play.
    const auto runsInPlay = [&] {
      std::error_code ec;
      for (const auto& base : std::filesystem::directory_iterator(tmp, ec))
        for (const auto& entry : std::filesystem::directory_iterator(base.path(), ec))
          if (entry.is_directory(ec)) return true;
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;  // before its runs started: the report failed
    while (!runsInPlay() && std::chrono::steady_clock::now() < deadline &&
           !(ended = waitpid(pid, &status, WNOHANG) == pid))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(ended) << rockfall_process::ReadFile(out);
    ASSERT_TRUE(runsInPlay()) << rockfall_process::ReadFile(out);
    if (wholeGroup)
      kill(-pid, SIGINT);
    else
      kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << rockfall_process::ReadFile(out);
    EXPECT_EQ(WEXITSTATUS(status), 128 + (wholeGroup ? SIGINT : SIGTERM));
    EXPECT_NE(rockfall_process::ReadFile(out).find("stopped by a signal"), std::string::npos);
    // Every worker and run has ended: nothing is left in the group.
    EXPECT_EQ(kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 0);
  }
}

}  // namespace
