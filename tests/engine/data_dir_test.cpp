#include "engine/data_dir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data_file.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const DataDir::OpenResult busy = DataDir::Open(dir.string());
  EXPECT_EQ(busy.state, DataDir::State::Busy);
  EXPECT_THAT(busy.error, HasSubstr(dir.string()));
  ::close(other);  // the holder ends: the directory is free again
  EXPECT_EQ(DataDir::Open(dir.string()).state, DataDir::State::Ready);
}

TEST_F(DataDirTest, ADirectoryThatCannotBeUsedIsOneErrorNamingIt) {
  std::ofstream(root / "file") << "x";
  fs::create_directories(root / "dir");
  fs::create_directories(root / "dir" / ".lock");  // no lock file can be made there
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
    EXPECT_EQ(r.state, DataDir::State::Unusable);
    EXPECT_FALSE(r.error.empty());
    if (!c.dir.empty()) {
      EXPECT_THAT(r.error, HasSubstr(c.dir));
    }
  }
}

}  // namespace
