/*
 * Checks that opening a data directory creates it, takes an exclusive lock on its `.lock` file and
 * reports what went wrong otherwise. The tests play the second game themselves by calling flock on
 * a descriptor of their own, which conflicts with the lock held through DataDir. The open
 * directory belongs to the current World, so WorldScope decides which one Open and Close act on.
 * Every test runs in its own temporary root, and the directory is closed before that root is
 * deleted.
 */
#include "engine/data_dir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/data_file.h"
#include "engine/world.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep both parallel processes and successive tests apart.
    root = fs::path(::testing::TempDir()) /
           ("rf_datadir_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    DataFile::ResetSessionForTests();
  }
  void TearDown() override {
    DataDir::Close();
    DataFile::ResetSessionForTests();
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(DataDirTest, MadeWithItsParentsAndLockedAgainstASecondGame) {
  const fs::path dir = root / "a" / "b";
  const DataDir::OpenResult r = DataDir::Open(dir.string());
  ASSERT_EQ(r.state, DataDir::State::Ready) << r.error;
  EXPECT_TRUE(fs::is_regular_file(dir / ".lock"));
  // Notices name files from the data directory down.
  EXPECT_EQ(DataFile::ShownName((dir / "game_service" / "player.json").string()),
            "game_service/player.json");

  // Another process's lock: flock conflicts between open file descriptions, also in one
  // process.
  const int other = ::open((dir / ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // ours holds it
  DataDir::Close();
  // The lock succeeds now, which shows that Close released it. This descriptor then plays the
  // other game for the next Open.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const DataDir::OpenResult busy = DataDir::Open(dir.string());
  EXPECT_EQ(busy.state, DataDir::State::Busy);
  EXPECT_THAT(busy.error, HasSubstr(dir.string()));
  ::close(other);  // the holder ends: the directory is free again
  EXPECT_EQ(DataDir::Open(dir.string()).state, DataDir::State::Ready);
}

// Two games in one process, each in a world of its own: each holds its own directory's lock,
// one closing or ending never drops the other's.
TEST_F(DataDirTest, EachWorldHoldsItsOwnLock) {
  const fs::path dirs[] = {root / "one", root / "two"};
  // Tells whether someone holds the directory's lock by trying to take it through a fresh
  // descriptor. If the attempt succeeds, closing the probe gives the lock back at once, so asking
  // changes nothing; a lock file that cannot be opened counts as not held.
  const auto held = [](const fs::path& dir) {
    const int probe = ::open((dir / ".lock").c_str(), O_RDWR | O_CLOEXEC);
    const bool locked = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
    if (probe >= 0) ::close(probe);
    return locked;
  };
  // On the heap so that this world can be ended in the middle of the test, while `two` lives on.
  auto one = std::make_unique<World>();
  World two;
  {
    WorldScope scope(*one);
    ASSERT_EQ(DataDir::Open(dirs[0].string()).state, DataDir::State::Ready);
  }
  {
    WorldScope scope(two);
    ASSERT_EQ(DataDir::Open(dirs[1].string()).state, DataDir::State::Ready);
    DataDir::Close();
  }
  // Closing the second world's directory has left the first one's lock in place.
  EXPECT_TRUE(held(dirs[0]));
  EXPECT_FALSE(held(dirs[1]));
  // Ending the world releases its lock without a call to Close.
  one.reset();
  EXPECT_FALSE(held(dirs[0]));
}

TEST_F(DataDirTest, ADirectoryThatCannotBeUsedIsOneErrorNamingIt) {
  std::ofstream(root / "file") << "x";
  fs::create_directories(root / "dir");
  fs::create_directories(root / "dir" / ".lock");  // no lock file can be made there
  // The target is never created, so the link itself exists but leads to no directory.
  fs::create_symlink(root / "nowhere", root / "dangling");
  struct Case {
    const char* name;
    std::string dir;
  };
  const Case cases[] = {
      {"a regular file", (root / "file").string()},
      {"below a regular file", (root / "file" / "sub").string()},
      {"a directory in place of the lock file", (root / "dir").string()},
      {"a link to nowhere", (root / "dangling").string()},
      {"nothing named", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataDir::OpenResult r = DataDir::Open(c.dir);
    // Unusable is kept apart from Busy: here no other holder is involved.
    EXPECT_EQ(r.state, DataDir::State::Unusable);
    EXPECT_FALSE(r.error.empty());
    if (!c.dir.empty()) {
      EXPECT_THAT(r.error, HasSubstr(c.dir));
    }
  }
}

}  // namespace
