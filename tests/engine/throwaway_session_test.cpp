#include "engine/throwaway_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ThrowawaySessionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // One per test and process: ctest runs them side by side, and suites of several trees too.
    dir_ = fs::path(testing::TempDir()) /
           ("throwaway-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ThrowawaySession::End();
    EngineTest::TearDown();
    fs::remove_all(dir_);
  }
  // A store of every kind of entry, the last change not written yet.
  void OpenPlayersStore() {
    LocalPrefs::Open(File().string());
    LocalPrefs::SetInt("GemsAll", 7);
    LocalPrefs::SetFloat("BestTimeSeconds", 41.5f);
    LocalPrefs::SetFloat("Odd", std::nanf(""));
    LocalPrefs::SetString("LastAdDate", "2024-06-01");
    ASSERT_TRUE(LocalPrefs::Flush());
    LocalPrefs::SetInt("DailyAdCount", 2);
  }
  // What a session might change.
  static void Play() {
    LocalPrefs::SetInt("GemsAll", 99);
    LocalPrefs::SetInt("DailyAdCount", 5);
    LocalPrefs::SetFloat("BestTimeSeconds", 300);
    LocalPrefs::SetString("Unlocked_17", "1");
    LocalPrefs::DeleteKey("LastAdDate");
  }
  fs::path File() const { return dir_ / "prefs.json"; }
  fs::path dir_;
};

TEST_F(ThrowawaySessionTest, NothingChangedDuringTheSessionReachesTheFileOrOutlivesIt) {
  OpenPlayersStore();
  ThrowawaySession::Begin();
  EXPECT_TRUE(ThrowawaySession::Active());
  const std::string before = LocalPrefs::Contents();
  EXPECT_EQ(ReadFile(File()), before) << "the player's last change is written first";
  EXPECT_EQ(LocalPrefs::GetInt("DailyAdCount"), 2) << "the session starts from the player's";

  Play();
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 99);
  Frames(90, 1.0f / 30);  // past the store's one-second write
  // The program ends here: its last flush writes nothing.
  EXPECT_TRUE(LocalPrefs::Flush());
  EXPECT_EQ(ReadFile(File()), before);

  ThrowawaySession::End();
  EXPECT_FALSE(ThrowawaySession::Active());
  EXPECT_EQ(LocalPrefs::Contents(), before);
  EXPECT_EQ(LocalPrefs::FilePath(), File().string());
  EXPECT_TRUE(std::isnan(LocalPrefs::GetFloat("Odd")));
  // The store is the player's again: changes are kept.
  LocalPrefs::SetInt("GemsAll", 8);
  ASSERT_TRUE(LocalPrefs::Flush());
  EXPECT_NE(ReadFile(File()).find("\"value\": 8"), std::string::npos);
}

TEST_F(ThrowawaySessionTest, AStoreInMemoryComesBackAsItWas) {
  LocalPrefs::SetInt("GemsAll", 7);
  LocalPrefs::SetString("LastAdDate", "2024-06-01");
  const std::string before = LocalPrefs::Contents();
  ThrowawaySession::Begin();
  Play();
  ThrowawaySession::End();
  EXPECT_EQ(LocalPrefs::Contents(), before);
  EXPECT_EQ(LocalPrefs::FilePath(), "");
}

// The next scene reads the player's values from its first step, and a reset leaves no session.
TEST_F(ThrowawaySessionTest, ASceneLoadOrAResetEndsIt) {
  OpenPlayersStore();
  ThrowawaySession::Begin();
  const std::string before = LocalPrefs::Contents();
  Play();
  int gemsSeenByTheNewScene = -1;
  Scenes::Register("next", 1, [&](Scene& scene) {
    gemsSeenByTheNewScene = LocalPrefs::GetInt("GemsAll");
    scene.CreateObject("o");
  });
  ASSERT_TRUE(Scenes::Load("next"));
  EXPECT_FALSE(ThrowawaySession::Active());
  EXPECT_EQ(gemsSeenByTheNewScene, 7);
  EXPECT_EQ(LocalPrefs::Contents(), before);

  ThrowawaySession::Begin();
  Play();
  Engine::Reset();
  EXPECT_FALSE(ThrowawaySession::Active());
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 7);
}

}  // namespace
