/*
 * Checks how asset names become JSON files under a root directory and how those files load into
 * typed records. Each test gets a fresh temporary root, writes the files it needs and loads them
 * through Assets, with LogCapture watching what is logged. The Level and LevelList types stand for
 * a game's own records; their from_json functions decide which fields are required. The root is
 * state shared by the whole process, so the fixture points it at the temporary directory before a
 * test and resets it after.
 */
#include "engine/assets.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

struct Level {
  std::string name;
  float speed = 0;
  std::vector<int> waves;
};

// Found by the JSON library through argument-dependent lookup. `at` throws on a missing key, so
// name and speed are required, while waves falls back to an empty list.
void from_json(const nlohmann::json& j, Level& l) {
  j.at("name").get_to(l.name);
  j.at("speed").get_to(l.speed);
  l.waves = j.value("waves", std::vector<int>{});
}

struct LevelList {
  std::vector<Level> levels;
};

void from_json(const nlohmann::json& j, LevelList& l) { j.at("levels").get_to(l.levels); }

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directories.
    base = fs::path(::testing::TempDir()) / ("rf_assets_" + std::to_string(::getpid()));
    root = base / "assets";
    fs::remove_all(base);
    // `resources` is made here because Write opens a file but creates no directories.
    fs::create_directories(root / "resources");
    Assets::SetRoot(root.string());
  }
  void TearDown() override {
    Assets::SetRoot("");
    fs::remove_all(base);
  }
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(root / relative) << text;
  }

  fs::path base, root;
};

TEST_F(AssetsTest, NamesMapToJsonFilesUnderTheRoot) {
  EXPECT_EQ(Assets::PathOf("levels"), (root / "levels.json").string());
  EXPECT_EQ(Assets::PathOf("resources/GameServicesAchievements"),
            (root / "resources" / "GameServicesAchievements.json").string());
  Write("resources/GameServicesAchievements.json", "{}");
  EXPECT_TRUE(Assets::Exists("resources/GameServicesAchievements"));
  EXPECT_FALSE(Assets::Exists("levels"));
}

TEST_F(AssetsTest, LoadsATypedRecord) {
  Write("levels.json", R"({"levels": [{"name": "one", "speed": 1.5},
                                      {"name": "two", "speed": 2, "waves": [3, 4]}]})");
  LogCapture capture;
  LevelList list;
  // A marker value: a successful load must not even clear the caller's error string.
  std::string error = "untouched";
  ASSERT_TRUE(Assets::Load("levels", list, &error));
  ASSERT_EQ(list.levels.size(), 2u);
  EXPECT_EQ(list.levels[0].name, "one");
  EXPECT_EQ(list.levels[0].speed, 1.5f);
  // The second level has waves; the first has none in its JSON and still loads, since that field
  // is optional.
  EXPECT_EQ(list.levels[1].waves, (std::vector<int>{3, 4}));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(capture.Lines().empty());
}

// An install may link its asset files from elsewhere: a link to a regular file is read.
TEST_F(AssetsTest, ALinkToAFileIsRead) {
  // The target lies outside the root, so it is the link's own name that has to be valid, not where
  // it leads.
  std::ofstream(base / "shared.json") << R"({"levels": [{"name": "linked", "speed": 1}]})";
  fs::create_symlink(base / "shared.json", root / "levels.json");
  LevelList list;
  ASSERT_TRUE(Assets::Load("levels", list));
  ASSERT_EQ(list.levels.size(), 1u);
  EXPECT_EQ(list.levels[0].name, "linked");
}

// Each failure: false, one error naming the file and what is wrong, `out` untouched.
TEST_F(AssetsTest, FailuresNameTheFileAndTheField) {
  struct Case {
    const char* label;
    const char* text;  // null: no file
    std::vector<std::string> mentions;
    // Puts something other than a file of `text` there.
    std::function<void(const fs::path&)> place = nullptr;
  };
  const std::string file = (root / "levels.json").string();
  // In the oversized case the comma expression creates an empty file first, because resize_file
  // needs one to exist; it is then stretched to one byte past the limit.
  const std::vector<Case> cases = {
      {"missing file", nullptr, {file, "missing"}},
      // Refused at once: reading a FIFO would wait for a writer that never comes.
      {"a FIFO", nullptr, {file, "not a regular file"},
       [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a directory", nullptr, {file, "a directory"},
       [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to a FIFO", nullptr, {file, "not a regular file"},
       [](const fs::path& p) {
         const fs::path fifo = p.parent_path() / "fifo";
         ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
         fs::create_symlink(fifo, p);
       }},
      {"oversized", nullptr, {file, "larger than"},
       [](const fs::path& p) { fs::resize_file((std::ofstream(p), p), Assets::kMaxBytes + 1); }},
      {"syntax error", R"({"levels": [{"name": "one",, }]})", {file, "parse_error", "line 1"}},
      {"wrong field type",
       R"({"levels": [{"name": "one", "speed": 1}, {"name": "two", "speed": "fast"}]})",
       {file, "/levels/1/speed", "must be number"}},
      {"missing field", R"({"levels": [{"name": "one"}]})", {file, "/levels/0", "speed"}},
      {"wrong root", R"([1, 2])", {file, "with array"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // remove_all also clears the directory an earlier case left, and it removes a link without
    // following it.
    fs::remove_all(file);
    // The FIFO behind the link case is a separate node, and mkfifo fails if its name is already
    // taken.
    fs::remove(root / "fifo");
    if (c.text) Write("levels.json", c.text);
    if (c.place) c.place(file);

    LogCapture capture;
    LevelList list;
    // Filled beforehand to expose a partial result: in the "wrong field type" case the first level
    // is good and the second is not, yet the list must still hold just "kept".
    list.levels.push_back({"kept", 9, {}});
    std::string error;
    EXPECT_FALSE(Assets::Load("levels", list, &error));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
    // The caller's error and the logged line are the same text, so a failure reads alike in both
    // places.
    EXPECT_EQ(capture.Lines()[0].text, error);
    for (const auto& m : c.mentions)
      EXPECT_NE(error.find(m), std::string::npos) << m << ": " << error;
    ASSERT_EQ(list.levels.size(), 1u);
    EXPECT_EQ(list.levels[0].name, "kept");
  }
}

TEST_F(AssetsTest, NamesThatLeaveTheRootAreRejected) {
  // A real, valid file at the target of "../outside", so that the name itself has to be the reason
  // for the refusal and not a missing file.
  std::ofstream(base / "outside.json") << R"({"levels": []})";
  for (const char* name : {"../outside", "resources/../../outside", "..", "/etc/passwd", ""}) {
    SCOPED_TRACE(name);
    LogCapture capture;
    nlohmann::json j;
    std::string error;
    // PathOf signals a rejected name with an empty path; loading adds the error and one log line.
    EXPECT_EQ(Assets::PathOf(name), "");
    EXPECT_FALSE(Assets::Exists(name));
    EXPECT_FALSE(Assets::LoadJson(name, j, &error));
    EXPECT_NE(error.find("invalid asset name"), std::string::npos) << error;
    EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
  }
  // ".." inside a longer part is an ordinary name.
  Write("a..b.json", "{}");
  EXPECT_TRUE(Assets::Exists("a..b"));
}

TEST_F(AssetsTest, FromJsonConvertsAlreadyParsedJson) {
  LogCapture capture;
  Level level;
  EXPECT_TRUE(Assets::FromJson(nlohmann::json{{"name", "x"}, {"speed", 3}}, level, "cloud save"));
  EXPECT_EQ(level.speed, 3.0f);
  // A number where the name should be a string fails the conversion, and the record keeps the
  // values of the earlier success.
  EXPECT_FALSE(Assets::FromJson(nlohmann::json{{"name", 1}}, level, "cloud save"));
  EXPECT_TRUE(capture.ContainsSubstring("Assets: cloud save: "));
  EXPECT_EQ(level.name, "x");
}

TEST_F(AssetsTest, DefaultRootPrefersTheEnvironment) {
  ::setenv("ROCKFALL_ASSETS", root.c_str(), 1);
  // An empty root asks for the default again, so it has to be set anew after each change of the
  // environment variable.
  Assets::SetRoot("");
  EXPECT_EQ(Assets::Root(), root.string());
  ::unsetenv("ROCKFALL_ASSETS");
  Assets::SetRoot("");
  // The build tree links the source tree's assets beside its executables, so that they come
  // before an installed copy.
  EXPECT_EQ(fs::path(Assets::Root()), fs::read_symlink("/proc/self/exe").parent_path() / "assets");
  // Finding a known file there shows that the link leads to real assets and not just that the path
  // has the right form.
  EXPECT_TRUE(fs::is_regular_file(fs::path(Assets::Root()) / "levels.json")) << Assets::Root();
}

}  // namespace
