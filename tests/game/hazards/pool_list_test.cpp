// assets/pool.json: what the pool copies when the game scene starts. A bad entry is logged
// naming the file and the JSON path and left out; the game plays on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "game/core/spawn_system_helper.h"
#include "tests/support/game_fixture.h"

namespace {

namespace fs = std::filesystem;

class PoolListTest : public GameSceneTest {
 protected:
  void BeforeBoot() override {
    dir_ = fs::path(::testing::TempDir()) / ("pool_list_assets-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::copy(fs::canonical(Assets::Root()), dir_, fs::copy_options::recursive);
    fs::remove(dir_ / "pool.json");
    std::ofstream(dir_ / "pool.json") << R"({"pool": [
      {"template": "Rock Small", "count": 2.5},
      {"template": "Rock Tiny", "count": 3},
      {"template": "Rock Medium"},
      {"template": "Rock Large", "count": 7}]})";
    Assets::SetRoot(dir_.string());
    log_ = std::make_unique<LogCapture>();
  }
  void TearDown() override {
    GameSceneTest::TearDown();
    Assets::SetRoot("");
    fs::remove_all(dir_);
  }

  static size_t Copies(const char* name) {
    const auto& all = SpawnSystemHelper::instance->instantiatedObjects;
    const auto it = all.find(Templates::Find(name)->Id());
    return it == all.end() ? 0 : it->second.size();
  }

  fs::path dir_;
  std::unique_ptr<LogCapture> log_;
};

TEST_F(PoolListTest, ABadEntryIsLoggedNamingFileAndPathAndTheOthersArePooled) {
  const std::string file = (dir_ / "pool.json").string();
  for (const char* said :
       {"(/pool/0/count) must be a whole number", "(/pool/1/template) unknown template 'Rock Tiny'",
        "(/pool/2/count) is missing"}) {
    bool found = false;
    for (const auto& line : log_->Lines())
      found =
          found || (line.level == LogLevel::Error && line.text.find(file) != std::string::npos &&
                    line.text.find(said) != std::string::npos);
    EXPECT_TRUE(found) << said;
  }
  EXPECT_EQ(Copies("Rock Large"), 7u);
  // Play asks for the others, so they get the few copies of a missing entry.
  EXPECT_EQ(Copies("Rock Small"), 4u);
  EXPECT_EQ(Copies("Rock Medium"), 4u);
}

}  // namespace
