// `--balance` workers play each run in a copy of themselves forked after start-up. A run must
// come out exactly as it does in a process of its own, or the report would depend on how the
// runs were spread over the workers.

#include <gtest/gtest.h>

#include <regex>
#include <string>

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

}  // namespace
