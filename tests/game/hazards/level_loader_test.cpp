/*
 * Checks how level lists are read from JSON: the shipped list for its difficulty curve, and broken
 * ones for their error messages. LevelsFromJson fills a vector or reports one error with the path
 * of the offending field, and LoadLevels adds the file to that message and logs it. Asteroids are
 * given by template name, so the content has to be registered before anything is parsed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/assets.h"
#include "game/hazards/level.h"
#include "tests/support/engine_fixture.h"

namespace {

using nlohmann::json;

class LevelLoaderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Registers the templates that the levels name. Without it, names from the shipped list could
    // not be resolved and the load would fail.
    RegisterContent();
  }
};

TEST_F(LevelLoaderTest, TheShippedLevelsStartGentleAndGrowHard) {
  std::vector<Level> levels;
  LogCapture log;
  ASSERT_TRUE(LoadLevels(levels));
  EXPECT_EQ(log.CountAt(LogLevel::Error), 0);
  // An assertion and not an expectation, because front() and back() below need a list that is not
  // empty.
  ASSERT_GE(levels.size(), 6u);
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE(i);
    const Level& l = levels[i];
    EXPECT_GE(l.activeTime, 25);
    EXPECT_LE(l.activeTime, 45);
    EXPECT_FALSE(l.asteroids.empty());
    EXPECT_FALSE(l.collectItems.empty());
    // The two chances share one whole: a gem chance of 0.7 leaves 0.3 for items.
    EXPECT_FLOAT_EQ(l.chanceSpawnItem, 1 - l.chanceSpawnGem);
    // The first level has no predecessor, so the comparisons start with the second.
    if (i == 0) continue;
    const Level& p = levels[i - 1];
    // Equal values pass in these four checks, so a level may keep a setting from the one before
    // but never make it easier.
    EXPECT_LE(l.maxSpawnTime, p.maxSpawnTime);  // never slower to come
    EXPECT_GE(l.objectFallSpeed, p.objectFallSpeed);
    EXPECT_GE(l.maxNumberSpawn, p.maxNumberSpawn);
    EXPECT_GE(l.chanceSpawnRedPoint, p.chanceSpawnRedPoint);
  }
  const Level& first = levels.front();
  const Level& last = levels.back();
  EXPECT_EQ(first.maxNumberSpawn, 1);
  EXPECT_GE(first.minSpawnTime, 2);
  EXPECT_GT(first.chanceSpawnObj, last.chanceSpawnObj);  // generous gems early
  EXPECT_EQ(first.chanceSpawnObstacleAsteroid, 0);
  EXPECT_GT(last.chanceSpawnObstacleAsteroid, 0);
  // Templates are compared by name, so renaming the fireball template means changing this text as
  // well.
  const auto hasFireball = [](const Level& l) {
    for (const Template* t : l.asteroids)
      if (t->Name() == "Fireball") return true;
    return false;
  };
  EXPECT_FALSE(hasFireball(first));
  EXPECT_TRUE(hasFireball(last));
}

TEST_F(LevelLoaderTest, AMalformedListIsRejectedNamingTheField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Paths count from 0, so /levels/1 is the second level. In that case the first level is an empty
  // object and draws no error, so fields may be left out. Unknown field names are refused, which
  // catches a misspelt one that would otherwise leave its default in place without a word.
  const Case cases[] = {
      {R"({"lvls": []})", "(/levels) missing"},
      {R"({"levels": {}})", "(/levels) must be a list"},
      {R"({"levels": []})", "(/levels) must hold at least one level"},
      {R"({"levels": [{"activeTime": "long"}]})",
       "(/levels/0/activeTime) must be a number, but is string"},
      {R"({"levels": [{}, {"chanceSpawnGem": 1.5}]})",
       "(/levels/1/chanceSpawnGem) must be between 0 and 1"},
      {R"({"levels": [{"maxNumberSpawn": 0}]})", "(/levels/0/maxNumberSpawn) must be between 1"},
      {R"({"levels": [{"objectFallSpeed": 2.5}]})",
       "(/levels/0/objectFallSpeed) must be a whole number"},
      {R"({"levels": [{"asteroids": ["Rock Small", "Rock Tiny"]}]})",
       "(/levels/0/asteroids/1) unknown template 'Rock Tiny'"},
      {R"({"levels": [{"speed": 3}]})", "(/levels/0/speed) unknown field"},
      {R"({"levels": [{"minSpawnTime": 3, "maxSpawnTime": 2}]})",
       "(/levels/0/minSpawnTime) must not be greater than maxSpawnTime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The vector starts with one element, so a parser that cleared it or added to it before
    // finding the error would change its size.
    std::vector<Level> out(1);
    std::string error;
    EXPECT_FALSE(LevelsFromJson(json::parse(c.json), out, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(out.size(), 1u);  // untouched
  }
}

TEST_F(LevelLoaderTest, AFileErrorNamesTheFile) {
  // The process id gives each running test process its own directory.
  const std::string dir = ::testing::TempDir() + "/levels_assets-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, so the text is on disk before the loader reads the file.
    std::ofstream f(dir + "/bad_levels.json");
    f << R"({"levels": [{"asteroids": ["Nope"]}]})";
  }
  Assets::SetRoot(dir);
  LogCapture log;
  std::vector<Level> out;
  EXPECT_FALSE(LoadLevels(out, "bad_levels"));
  // The root is set again before the assertion below, which can end the test early and would leave
  // later tests reading from the temporary directory.
  Assets::SetRoot("");
  ASSERT_EQ(log.CountAt(LogLevel::Error), 1);
  // The single logged error must hold both parts, the file name from the loader and the field
  // message from the parser.
  const std::string line = log.Lines().back().text;
  EXPECT_NE(line.find("bad_levels.json"), std::string::npos) << line;
  EXPECT_NE(line.find("unknown template 'Nope'"), std::string::npos) << line;
}

}  // namespace
