/*
 * Checks the logger through its three outputs: an in-memory LogCapture, stderr and an optional
 * file. The minimum level filters stderr but neither captures nor the file, while a world's own
 * minimum drops a line before a capture sees it. Level and file are set through static calls and
 * outlive a test, so the fixture puts both back after each one. Most tests open a capture first,
 * log, then query it; the stderr and file tests read back the text that was really written.
 */
#include "engine/log.h"
#include "engine/world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
 protected:
  // The stderr test counts on Info being in force when it starts, so a level left over from
  // another test would break it. The empty path closes the file sink.
  void TearDown() override {
    Log::SetMinimumLevel(LogLevel::Info);
    Log::SetFile("");
  }
};

// Returns an empty string if the file can't be opened, so a check that some text is absent would
// pass on a missing file; the checks for text that must be present catch that case.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(LogTest, CaptureRecordsEveryLevelInOrderEvenBelowTheStderrMinimum) {
  LogCapture capture;
  Log::SetMinimumLevel(LogLevel::Error);
  Log::Debug("zero {}", 0);
  Log::Info("one");
  Log::Warning("two");
  Log::Error("three");

  // Stops the test on a wrong count, as the indexing below would otherwise run past the end.
  ASSERT_EQ(capture.Lines().size(), 4u);
  EXPECT_EQ(capture.Lines()[0].level, LogLevel::Debug);
  EXPECT_EQ(capture.Lines()[0].text, "zero 0");
  EXPECT_EQ(capture.Lines()[1].level, LogLevel::Info);
  EXPECT_EQ(capture.Lines()[1].text, "one");
  EXPECT_EQ(capture.Lines()[2].level, LogLevel::Warning);
  EXPECT_EQ(capture.Lines()[3].level, LogLevel::Error);
  EXPECT_EQ(capture.Lines()[3].text, "three");
}

TEST_F(LogTest, FormatsArgumentsButWritesPlainTextsAsTheyStand) {
  LogCapture capture;
  Log::Info("wave {:02d} of {}", 7, "rocks");
  // With no arguments the text is not parsed as a format, so braces in it come through unchanged.
  Log::Warning(std::string("braces {} {:d} stay"));
  Log::Error("{}", "x");
  // Formatted on the stack up to a few hundred characters; a longer line still comes out whole.
  const std::string longText(2000, 'r');
  Log::Info("{}|{}", longText, 5);

  EXPECT_TRUE(capture.Contains(LogLevel::Info, "wave 07 of rocks"));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "braces {} {:d} stay"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "x"));
  // The line is 2002 characters long; matching the final "|5" shows that its end was not cut off.
  EXPECT_TRUE(capture.Contains(LogLevel::Info, longText + "|5"));
}

TEST_F(LogTest, QueriesMatchExactTextLevelAndSubstring) {
  LogCapture capture;
  Log::Warning("GameServiceManager: Not signed in.");
  Log::Warning("GameServiceManager: Not signed in.");

  EXPECT_TRUE(capture.Contains("GameServiceManager: Not signed in."));
  EXPECT_FALSE(capture.Contains("GameServiceManager: Not signed in"));  // exact, not prefix
  EXPECT_FALSE(capture.Contains(LogLevel::Error, "GameServiceManager: Not signed in."));
  EXPECT_TRUE(capture.ContainsSubstring("Not signed"));
  // Equal lines are kept apart rather than merged, so the count is 2.
  EXPECT_EQ(capture.Count("GameServiceManager: Not signed in."), 2);
  EXPECT_EQ(capture.CountAt(LogLevel::Warning), 2);

  capture.Clear();
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_FALSE(capture.ContainsSubstring("Not signed"));
}

TEST_F(LogTest, NestedCapturesSeeOnlyTheirOwnLifetime) {
  LogCapture outer;
  Log::Info("before");
  {
    LogCapture inner;
    Log::Info("during");
    EXPECT_FALSE(inner.Contains("before"));
    EXPECT_TRUE(inner.Contains("during"));
  }
  Log::Info("after");
  // The outer capture also receives what is logged while the inner one is alive: before, during
  // and after make 3.
  EXPECT_EQ(outer.Lines().size(), 3u);
}

TEST_F(LogTest, AWorldsMinimumDropsOnlyItsOwnLines) {
  LogCapture capture;
  {
    World quiet;
    // Makes quiet the current world, which is the one SetWorldMinimumLevel acts on. Declared after
    // the world, so it is left before the world is destroyed.
    const WorldScope scope(quiet);
    Log::SetWorldMinimumLevel(LogLevel::Error);
    Log::Info("quiet info");
    Log::Warning("quiet {}", "warning");
    Log::Error("quiet error");
  }
  Log::Info("main info");
  EXPECT_FALSE(capture.Contains("quiet info"));
  EXPECT_FALSE(capture.Contains("quiet warning"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "quiet error"));
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "main info"));
}

TEST_F(LogTest, LinesFromManyThreadsAreAllCapturedInEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  LogCapture capture;
  Log::SetMinimumLevel(LogLevel::Error);  // keep stderr quiet
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Log::Info("{} {}", t, i);
    });
  }
  for (auto& th : threads) th.join();

  ASSERT_EQ(capture.Lines().size(), static_cast<size_t>(kThreads * kLines));
  // next[t] is the number expected next from thread t. Threads may interleave freely: "3 0", "5
  // 0", "3 1" passes, because next[3] goes from 0 to 1 to 2 whatever thread 5 does in between.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : capture.Lines()) {
    int t = -1, i = -1;
    std::istringstream(line.text) >> t >> i;
    // The bounds are asserted before t is used as an index into next.
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[t]++) << "thread " << t;
  }
}

TEST_F(LogTest, StderrShowsTheLevelAndHonoursTheMinimum) {
  // Redirects stderr until GetCapturedStderr ends the redirection and returns the text, so every
  // line to be checked is logged between the two.
  testing::internal::CaptureStderr();
  Log::Debug("hidden debug");  // below the minimum a process starts with
  Log::Info("shown info");
  Log::SetMinimumLevel(LogLevel::Debug);
  Log::Debug("shown debug");
  Log::SetMinimumLevel(LogLevel::Warning);
  Log::Info("hidden info");
  Log::Warning("shown warning");
  Log::Error("shown error");
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(err.find("hidden debug"), std::string::npos) << err;
  EXPECT_NE(err.find("[debug] shown debug\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[info] shown info\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("hidden info"), std::string::npos) << err;
  EXPECT_NE(err.find("[warning] shown warning\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[error] shown error\n"), std::string::npos) << err;
}

TEST_F(LogTest, FileSinkGetsEveryLevelUntilClosed) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir =
      std::filesystem::path(testing::TempDir()) / ("rf_log_" + std::to_string(::getpid()));
  // The sink appends, so a file left by an earlier process with the same id would mix its lines
  // into this check.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "game.log";

  Log::SetMinimumLevel(LogLevel::Error);
  Log::SetFile(file.string());
  Log::Info("to the file");
  Log::Debug("debug to the file");
  // Closed before reading, so the check does not depend on when lines are flushed.
  Log::SetFile("");
  Log::Info("after closing");

  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("[info] to the file"), std::string::npos) << text;
  EXPECT_NE(text.find("[debug] debug to the file"), std::string::npos) << text;
  EXPECT_EQ(text.find("after closing"), std::string::npos) << text;

  // Reopening appends instead of wiping what an earlier run wrote.
  Log::SetFile(file.string());
  Log::Warning("second run");
  Log::SetFile("");
  const std::string again = ReadFile(file);
  EXPECT_NE(again.find("to the file"), std::string::npos);
  EXPECT_NE(again.find("[warning] second run"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(LogTest, UnopenableFileIsReportedAndLoggingGoesOn) {
  LogCapture capture;
  // /proc is a virtual file system in which no such directory can be made, so opening fails even
  // for root. The capture already exists because the error is logged during this call.
  Log::SetFile("/proc/no/such/dir/game.log");
  Log::Info("still logged");
  EXPECT_TRUE(capture.ContainsSubstring("Log: cannot open log file /proc/no/such/dir/game.log"));
  EXPECT_TRUE(capture.Contains("still logged"));
}

}  // namespace
