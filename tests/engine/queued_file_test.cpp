/*
 * Writes real files through QueuedFile and reads them back. Text placed in Next() is handed over
 * by Submit(), Wait() blocks until the handed-over text has been dealt with, and TakeOutcome()
 * then tells how the write went. The tests cover rapid resubmission, a failing path, several
 * owning threads and a forked child, all inside a directory made afresh for each test.
 */
#include "engine/queued_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_file.h"
#include "engine/sanitizers.h"

namespace fs = std::filesystem;

namespace {

class QueuedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running at the same time apart, and the test name keeps
    // tests within one process apart.
    dir = fs::path(::testing::TempDir()) / ("rf_queued_" + std::to_string(::getpid())) /
          info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // Removes the per-process directory above dir, and the error_code overload keeps a failed
    // cleanup from throwing.
    fs::remove_all(dir.parent_path(), ec);
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(QueuedFile& f, const std::string& text) {
    f.Next() = text;
    f.Submit();
  }

  fs::path dir;
};

TEST_F(QueuedFileTest, TheNewestContentsReachTheFileAndTheOutcomeIsTakenOnce) {
  const fs::path path = dir / "a.json";
  QueuedFile file(path.string());
  for (int i = 1; i <= 50; ++i) Put(file, "version " + std::to_string(i));
  EXPECT_EQ(file.Submitted(), 50u);
  EXPECT_TRUE(file.Next().empty());
  file.Wait();
  EXPECT_FALSE(file.Busy());
  EXPECT_EQ(Read(path), "version 50");
  QueuedFile::Outcome outcome;
  ASSERT_TRUE(file.TakeOutcome(outcome));
  EXPECT_EQ(outcome.version, 50u);
  EXPECT_TRUE(outcome.result.ok);
  // Fifty submissions leave a single outcome, the one for version 50, and taking it uses it up.
  EXPECT_FALSE(file.TakeOutcome(outcome));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(QueuedFileTest, AFailedWriteSaysWhyAndALaterOneSucceeds) {
  // A regular file stands where the path needs a directory, so the write fails even for a root
  // user, whom permission bits would not stop.
  const fs::path blocker = dir / "blocker";
  std::ofstream(blocker) << "a file, not a directory";
  const fs::path path = blocker / "a.json";
  QueuedFile file(path.string());
  Put(file, "lost");
  file.Wait();
  QueuedFile::Outcome outcome;
  ASSERT_TRUE(file.TakeOutcome(outcome));
  EXPECT_FALSE(outcome.result.ok);
  EXPECT_FALSE(outcome.result.refused);
  EXPECT_NE(outcome.result.error.find(path.string()), std::string::npos) << outcome.result.error;

  fs::remove(blocker);
  fs::create_directories(blocker);
  Put(file, "kept");
  file.Wait();
  ASSERT_TRUE(file.TakeOutcome(outcome));
  EXPECT_TRUE(outcome.result.ok);
  EXPECT_EQ(Read(path), "kept");
}

// Files of several owners, each on its own thread, share the writer; a handle that goes
// writes what it was handed first.
TEST_F(QueuedFileTest, OwnersOnSeveralThreadsEachGetTheirOwnFileWhole) {
  std::vector<std::thread> owners;
  for (int t = 0; t < 4; ++t)
    owners.emplace_back([this, t] {
      QueuedFile file((dir / ("f" + std::to_string(t))).string());
      // Lengths run from 100 to 299, so a stale write shows by its length and a mix-up between
      // owners by its letter. There is no Wait() here: the handle's destructor has to finish the
      // write before the thread ends and join() returns.
      for (int i = 0; i < 200; ++i) Put(file, std::string(100 + i, static_cast<char>('a' + t)));
    });
  for (std::thread& t : owners) t.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(Read(dir / ("f" + std::to_string(t))), std::string(299, static_cast<char>('a' + t)));
}

// A child forked while the writer runs has no writer thread: it gets one of its own.
TEST_F(QueuedFileTest, AForkedChildWritesToo) {
  if (kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer starts no thread in a forked child";
  QueuedFile parent((dir / "parent").string());
  Put(parent, "before");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QueuedFile file((dir / "child").string());
    Put(file, "from the child");
    file.Wait();
    // Leaving through _exit keeps the child out of the parent's checks below and out of TearDown,
    // which would delete files the parent still has to read.
    QueuedFile::Outcome outcome;
    ::_exit(file.TakeOutcome(outcome) && outcome.result.ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Read(dir / "child"), "from the child");
  parent.Wait();
  EXPECT_EQ(Read(dir / "parent"), "before");  // the fork waited for it
}

}  // namespace
