#include "engine/local_prefs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

class LocalPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The pid keeps parallel runs from other build trees apart.
    dir =
        fs::path(::testing::TempDir()) / ("rf_prefs_" + std::to_string(::getpid())) / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "prefs.json").string();
    LocalPrefs::Close();
    LocalPrefs::SetClockForTests([this] { return now; });
  }
  void TearDown() override {
    LocalPrefs::Close();
    LocalPrefs::SetClockForTests(nullptr);
    std::error_code ec;
    fs::remove_all(dir.parent_path(), ec);
  }

  static void Write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<std::string> AsideFile() const {
    for (const auto& name : Files()) {
      if (name.rfind("prefs.json.corrupt-", 0) == 0) return (dir / name).string();
    }
    return std::nullopt;
  }

  fs::path dir;
  std::string path;
  double now = 100;
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(LocalPrefsTest, ValuesSurviveCloseAndOpenExactly) {
  const std::vector<float> floats = {0.1f,
                                     -0.0f,
                                     1e-38f,
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
  const std::vector<std::string> texts = {"", "gëm ✓", "quote \" slash \\ newline \n tab \t",
                                          R"({"claimed":["a","b"]})"};
  LocalPrefs::Open(path);
  LocalPrefs::SetInt("min", INT_MIN);
  LocalPrefs::SetInt("max", INT_MAX);
  for (size_t i = 0; i < floats.size(); ++i)
    LocalPrefs::SetFloat("f" + std::to_string(i), floats[i]);
  for (size_t i = 0; i < texts.size(); ++i)
    LocalPrefs::SetString("s" + std::to_string(i), texts[i]);
  LocalPrefs::Close();  // flushes on its own

  LogCapture capture;
  LocalPrefs::Open(path);
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(LocalPrefs::GetInt("min"), INT_MIN);
  EXPECT_EQ(LocalPrefs::GetInt("max"), INT_MAX);
  for (size_t i = 0; i < floats.size(); ++i) {
    const float got = LocalPrefs::GetFloat("f" + std::to_string(i), 12.0f);
    if (std::isnan(floats[i])) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_TRUE(SameBits(got, floats[i])) << i << ": " << got;
    }
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(LocalPrefs::GetString("s" + std::to_string(i), "?"), texts[i]);
  }
  EXPECT_FALSE(LocalPrefs::IsDirty());
}

TEST_F(LocalPrefsTest, ReadsAHandWrittenFileAndWritesTheSameLayout) {
  Write(path, R"({
    "GemsAll": {"type": "int", "value": 120},
    "BestTimeSeconds": {"type": "float", "value": 42.5},
    "LastAdDate": {"type": "string", "value": "2024-06-01"}
  })");
  LocalPrefs::Open(path);
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 120);
  EXPECT_EQ(LocalPrefs::GetFloat("BestTimeSeconds"), 42.5f);
  EXPECT_EQ(LocalPrefs::GetString("LastAdDate"), "2024-06-01");

  LocalPrefs::SetInt("GemsAll", 121);
  ASSERT_TRUE(LocalPrefs::Flush());
  const auto j = nlohmann::json::parse(Read(path));
  EXPECT_EQ(j, nlohmann::json::parse(R"({
    "GemsAll": {"type": "int", "value": 121},
    "BestTimeSeconds": {"type": "float", "value": 42.5},
    "LastAdDate": {"type": "string", "value": "2024-06-01"}
  })"));
}

TEST_F(LocalPrefsTest, AnotherTypeReadsAsTheDefaultAndASetterReplacesTheType) {
  LocalPrefs::Open(path);
  LocalPrefs::SetFloat("k", 2.5f);
  EXPECT_EQ(LocalPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(LocalPrefs::GetString("k", "none"), "none");
  EXPECT_EQ(LocalPrefs::GetFloat("k"), 2.5f);
  EXPECT_TRUE(LocalPrefs::HasKey("k"));

  LocalPrefs::SetInt("k", 3);
  EXPECT_EQ(LocalPrefs::GetInt("k"), 3);
  EXPECT_EQ(LocalPrefs::GetFloat("k", -1), -1);
  EXPECT_EQ(LocalPrefs::GetInt("absent", 9), 9);
}

TEST_F(LocalPrefsTest, DeletionsArePersisted) {
  LocalPrefs::Open(path);
  LocalPrefs::SetInt("a", 1);
  LocalPrefs::SetInt("b", 2);
  LocalPrefs::SetInt("c", 3);
  LocalPrefs::Close();

  LocalPrefs::Open(path);
  LocalPrefs::DeleteKey("a");
  EXPECT_FALSE(LocalPrefs::HasKey("a"));
  LocalPrefs::Close();
  LocalPrefs::Open(path);
  EXPECT_FALSE(LocalPrefs::HasKey("a"));
  EXPECT_EQ(LocalPrefs::GetInt("b"), 2);

  LocalPrefs::DeleteAll();
  LocalPrefs::Close();
  LocalPrefs::Open(path);
  EXPECT_FALSE(LocalPrefs::HasKey("b"));
  EXPECT_FALSE(LocalPrefs::HasKey("c"));
}

TEST_F(LocalPrefsTest, FlushLeavesNoTemporaryFileAndWritesOnlyWhenChanged) {
  LocalPrefs::Open(path);
  EXPECT_TRUE(LocalPrefs::Flush());
  EXPECT_TRUE(Files().empty());  // nothing changed: no file yet

  for (int i = 0; i < 3; ++i) {
    LocalPrefs::SetInt("GemsAll", i);
    ASSERT_TRUE(LocalPrefs::Flush());
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"prefs.json"});

  LocalPrefs::SetInt("GemsAll", 2);  // the value it already has
  EXPECT_FALSE(LocalPrefs::IsDirty());
  LocalPrefs::DeleteKey("absent");
  EXPECT_FALSE(LocalPrefs::IsDirty());
}

TEST_F(LocalPrefsTest, CorruptFileIsMovedAsideLoggedAndTheStoreStartsEmpty) {
  const std::vector<std::string> contents = {"", "{\"GemsAll\": {\"type\": \"int\", \"val",
                                             "[1, 2]", "\"text\"",
                                             std::string("\x89PNG\r\n\x1a\n\0\xff", 10)};
  for (const auto& content : contents) {
    SCOPED_TRACE(::testing::PrintToString(content));
    LocalPrefs::Close();
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(path, content);

    LogCapture capture;
    LocalPrefs::Open(path);
    EXPECT_FALSE(LocalPrefs::HasKey("GemsAll"));
    const auto aside = AsideFile();
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(Read(*aside), content);  // kept for recovery by hand
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
    EXPECT_TRUE(capture.ContainsSubstring(path + " is unreadable or corrupt"));
    EXPECT_TRUE(capture.ContainsSubstring("moved it to " + *aside));

    LocalPrefs::SetInt("GemsAll", 5);
    ASSERT_TRUE(LocalPrefs::Flush());
    LocalPrefs::Close();
    LocalPrefs::Open(path);
    EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 5);
  }
}

TEST_F(LocalPrefsTest, SecondCorruptionInTheSameSecondKeepsBothCopies) {
  Write(path, "first");
  LocalPrefs::Open(path);
  LocalPrefs::Close();
  Write(path, "second");
  LocalPrefs::Open(path);

  std::vector<std::string> copies;
  for (const auto& name : Files()) copies.push_back(Read((dir / name).string()));
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"first", "second"}));
}

TEST_F(LocalPrefsTest, MalformedEntriesAreDroppedAndTheSoundOnesKept) {
  const std::string original = R"({
    "GemsAll": {"type": "int", "value": 120},
    "Text": {"type": "int", "value": "x"},
    "Bool": {"type": "bool", "value": 1},
    "Bare": 5,
    "Huge": {"type": "int", "value": 4294967296},
    "Fraction": {"type": "int", "value": 1.5}
  })";
  Write(path, original);
  LogCapture capture;
  LocalPrefs::Open(path);

  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 120);
  for (const char* bad : {"Text", "Bool", "Bare", "Huge", "Fraction"}) {
    EXPECT_FALSE(LocalPrefs::HasKey(bad)) << bad;
    EXPECT_TRUE(capture.ContainsSubstring(std::string("\"") + bad + "\"")) << bad;
  }
  ASSERT_EQ(capture.CountAt(LogLevel::Error), 1);
  const auto aside = AsideFile();
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(Read(*aside), original);
  EXPECT_TRUE(capture.ContainsSubstring(*aside));

  // The sound entries are written back by the regular once-a-second flush.
  EXPECT_TRUE(LocalPrefs::IsDirty());
  now += 1.0;
  LocalPrefs::Update();
  EXPECT_EQ(nlohmann::json::parse(Read(path)),
            nlohmann::json::parse(R"({"GemsAll": {"type": "int", "value": 120}})"));
}

TEST_F(LocalPrefsTest, UpdateFlushesOneSecondAfterTheFirstUnsavedChange) {
  LocalPrefs::Open(path);
  LocalPrefs::SetInt("GemsAll", 1);  // t = 100
  now = 100.5;
  LocalPrefs::SetInt("GemsAll", 2);  // later changes do not push the deadline back
  now = 100.99;
  LocalPrefs::Update();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(LocalPrefs::IsDirty());

  now = 101.0;
  LocalPrefs::Update();
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_EQ(nlohmann::json::parse(Read(path))["GemsAll"]["value"], 2);

  now = 200;
  LocalPrefs::SetInt("GemsAll", 3);
  now = 200.5;
  LocalPrefs::Update();
  EXPECT_TRUE(LocalPrefs::IsDirty());
  now = 201;
  LocalPrefs::Update();
  EXPECT_FALSE(LocalPrefs::IsDirty());
}

// A directory path through a regular file fails for root too.
TEST_F(LocalPrefsTest, FailingWritesLogOncePerStreakAndKeepTheValues) {
  const fs::path blocker = dir / "blocker";
  Write(blocker.string(), "a file, not a directory");
  const std::string blocked = (blocker / "prefs.json").string();

  LogCapture capture;
  LocalPrefs::Open(blocked);
  LocalPrefs::SetInt("GemsAll", 7);
  EXPECT_FALSE(LocalPrefs::Flush());
  EXPECT_FALSE(LocalPrefs::Flush());
  for (int frame = 0; frame < 5; ++frame) {
    now += 0.7;
    LocalPrefs::Update();
  }
  EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
  EXPECT_TRUE(capture.ContainsSubstring("LocalPrefs: cannot save " + blocked));
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 7);
  EXPECT_TRUE(LocalPrefs::IsDirty());

  // The directory becomes writable: the next attempt saves what was kept in memory.
  fs::remove(blocker);
  fs::create_directories(blocker);
  now += 1.0;
  LocalPrefs::Update();
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_EQ(nlohmann::json::parse(Read(blocked))["GemsAll"]["value"], 7);

  // A new failure after a success is a new streak and is reported again.
  fs::remove_all(blocker);
  Write(blocker.string(), "blocked again");
  LocalPrefs::SetInt("GemsAll", 8);
  EXPECT_FALSE(LocalPrefs::Flush());
  EXPECT_EQ(capture.CountAt(LogLevel::Error), 2);
}

TEST_F(LocalPrefsTest, WithoutAFileTheStoreWorksInMemory) {
  EXPECT_EQ(LocalPrefs::FilePath(), "");
  LocalPrefs::SetString("GameSaveData", "{}");
  EXPECT_EQ(LocalPrefs::GetString("GameSaveData"), "{}");
  EXPECT_TRUE(LocalPrefs::Flush());
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_TRUE(Files().empty());
  LocalPrefs::Close();
  EXPECT_FALSE(LocalPrefs::HasKey("GameSaveData"));
}

TEST_F(LocalPrefsTest, DefaultDataDirFollowsXdgAndIsCreated) {
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto xdg = saved("XDG_DATA_HOME");
  const auto home = saved("HOME");

  ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  EXPECT_EQ(LocalPrefs::DefaultDataDir(), (dir / "xdg" / "rockfall").string());
  EXPECT_TRUE(fs::is_directory(dir / "xdg" / "rockfall"));

  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(LocalPrefs::DefaultDataDir(),
            (dir / "home" / ".local" / "share" / "rockfall").string());
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(LocalPrefs::DefaultDataDir(),
            (dir / "home" / ".local" / "share" / "rockfall").string());
  EXPECT_TRUE(fs::is_directory(dir / "home" / ".local" / "share" / "rockfall"));

  for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", xdg}, std::pair{"HOME", home}}) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
}

}  // namespace
