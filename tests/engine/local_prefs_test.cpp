/*
 * Tests a typed key-value store that lives in memory and is saved as a JSON file. Most tests put a
 * file in place or set values, open the store, and then compare what it returns with what is on
 * disk, in the captured log and in the notices that DataFile holds for the player. Damaged files
 * are set aside and repaired on opening, while unreadable ones are left alone. The store and the
 * DataFile session outlive a single test, so the fixture closes and resets them around each one
 * and gives each test its own directory and a clock it sets by hand.
 */
#include "engine/local_prefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/world.h"

namespace fs = std::filesystem;

namespace {

// Declared keys are not reset here and they survive Close, so a test that declares some has to
// call ForgetDeclaredKeys itself.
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
    // Drops whatever an earlier test left open, so that the test starts with an empty store that
    // has no file.
    LocalPrefs::Close();
    // The clock reads the member at each call, so a test moves time forward by assigning to now.
    LocalPrefs::SetClockForTests([this] { return now; });
    DataFile::ResetSessionForTests();
  }
  void TearDown() override {
    // Close comes first because it can still write to the directory removed below. The clock must
    // go too, as its lambda holds a pointer to this fixture.
    LocalPrefs::Close();
    LocalPrefs::SetClockForTests(nullptr);
    DataFile::ResetSessionForTests();
    // With an error code a failed cleanup does not throw. The parent is the directory named after
    // the pid, so everything this process left there goes.
    std::error_code ec;
    fs::remove_all(dir.parent_path(), ec);
  }

  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is there for the store to read. Binary mode keeps the bytes as given, which the damaged
  // contents need.
  static void Write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // Gives the exact bytes; a file that cannot be opened reads as an empty string.
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Sorted because a directory iterator promises no order. Subdirectories are listed too, so a
  // comparison with the full list also reveals leftover temporary files and copies set aside.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns the full path of the first copy set aside, or nothing when no damage was found. A test
  // that loops over several files empties the directory first, so that this finds the copy of the
  // current round.
  std::optional<std::string> AsideFile() const {
    for (const auto& name : Files()) {
      if (name.rfind("prefs.json.corrupt-", 0) == 0) return (dir / name).string();
    }
    return std::nullopt;
  }

  fs::path dir;
  std::string path;
  // In seconds, as the store's one-second save delay is measured on it.
  double now = 100;
};

// Compares bits because == takes -0.0f and 0.0f for equal, which would hide a lost sign.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(LocalPrefsTest, ValuesSurviveCloseAndOpenExactly) {
  // Values that a text format easily loses: 0.1f has no exact decimal of a few digits, 1e-38f lies
  // below the smallest normal float, and JSON has no number for infinity or NaN.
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

  // Started after the first Close, so it covers just the reopening: a sound file must load without
  // a single line.
  LogCapture capture;
  LocalPrefs::Open(path);
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(LocalPrefs::GetInt("min"), INT_MIN);
  EXPECT_EQ(LocalPrefs::GetInt("max"), INT_MAX);
  for (size_t i = 0; i < floats.size(); ++i) {
    // The fallbacks 12.0f and "?" are in neither list, so a lost key cannot pass for a stored
    // value.
    const float got = LocalPrefs::GetFloat("f" + std::to_string(i), 12.0f);
    // NaN is unequal even to itself, and its bit pattern is not required to survive, just that it
    // is still NaN.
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
  // Compared as parsed JSON, so spacing and key order play no part. The two untouched entries must
  // come through the rewrite with their types.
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
  // No conversion takes place: 2.5 is not read as 2, the caller gets its own default. HasKey looks
  // at the key alone, whatever its type.
  EXPECT_EQ(LocalPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(LocalPrefs::GetString("k", "none"), "none");
  EXPECT_EQ(LocalPrefs::GetFloat("k"), 2.5f);
  EXPECT_TRUE(LocalPrefs::HasKey("k"));

  // A key holds one entry, so the int takes the place of the float and GetFloat falls back to its
  // default.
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
  // A deletion has to count as an unsaved change; otherwise Close would write nothing and "a"
  // would be back after reopening.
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
  // With nothing to save Flush reports success, not failure.
  EXPECT_TRUE(LocalPrefs::Flush());
  EXPECT_TRUE(Files().empty());  // nothing changed: no file yet

  for (int i = 0; i < 3; ++i) {
    LocalPrefs::SetInt("GemsAll", i);
    ASSERT_TRUE(LocalPrefs::Flush());
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"prefs.json"});

  // The loop ended with 2, so this changes nothing, and neither does deleting an absent key; no
  // write becomes due.
  LocalPrefs::SetInt("GemsAll", 2);  // the value it already has
  EXPECT_FALSE(LocalPrefs::IsDirty());
  LocalPrefs::DeleteKey("absent");
  EXPECT_FALSE(LocalPrefs::IsDirty());
}

TEST_F(LocalPrefsTest, ADamagedFileIsRepairedItsOriginalKeptAsideAndSaidOnce) {
  // An empty file, one cut off in the middle, two that are valid JSON but no object, binary data,
  // and 200 nested arrays. The binary string needs its length of 10 spelled out, as it would
  // otherwise end at the zero byte.
  const std::vector<std::string> contents = {"",
                                             "{\"GemsAll\": {\"type\": \"int\", \"val",
                                             "[1, 2]",
                                             "\"text\"",
                                             std::string("\x89PNG\r\n\x1a\n\0\xff", 10),
                                             std::string(200, '[') + std::string(200, ']')};
  for (const auto& content : contents) {
    SCOPED_TRACE(::testing::PrintToString(content.substr(0, 20)));
    LocalPrefs::Close();
    // Notices pile up over a session, so each round starts a new one to be able to expect exactly
    // one.
    DataFile::ResetSessionForTests();
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(path, content);

    LogCapture capture;
    LocalPrefs::Open(path);
    EXPECT_FALSE(LocalPrefs::HasKey("GemsAll"));
    const auto aside = AsideFile();
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(Read(*aside), content);  // kept for recovery by hand
    EXPECT_EQ(Read(path), "{}\n");     // the repaired store is already on disk
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
    EXPECT_TRUE(capture.ContainsSubstring(path + " is ")) << capture.Lines()[0].text;
    EXPECT_TRUE(capture.ContainsSubstring("kept the damaged file as " + *aside));
    ASSERT_EQ(DataFile::PendingNotices().size(), 1u);
    // Nothing of the player's was kept: the start menu must not call that repaired.
    EXPECT_THAT(DataFile::PendingNotices()[0],
                ::testing::StartsWith("prefs.json was damaged: none of it could be read; the "
                                      "original is kept as prefs.json.corrupt-"));

    // After the repair the store is an ordinary one again: it takes values, saves them and finds
    // them on reopening.
    LocalPrefs::SetInt("GemsAll", 5);
    ASSERT_TRUE(LocalPrefs::Flush());
    LocalPrefs::Close();
    LocalPrefs::Open(path);
    EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 5);
  }
}

TEST_F(LocalPrefsTest, SecondCorruptionInTheSameSecondKeepsBothCopies) {
  // Not JSON, so opening moves this text aside and puts a repaired file in its place, which the
  // second text then overwrites.
  Write(path, "first");
  LocalPrefs::Open(path);
  LocalPrefs::Close();
  Write(path, "second");
  LocalPrefs::Open(path);

  // Both copies must exist under different names; reusing the first name would lose "first". The
  // contents are sorted because the order of the names is not what is tested.
  std::vector<std::string> copies;
  for (const auto& name : Files())
    if (DataFile::IsAsideCopy(name)) copies.push_back(Read((dir / name).string()));
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"first", "second"}));
}

TEST_F(LocalPrefsTest, MalformedEntriesAreDroppedAndTheSoundOnesKept) {
  // One sound entry and five bad ones: a text under type int, an unknown type, a bare number
  // instead of an object, 4294967296, which is above the int maximum of 2147483647, and a fraction
  // under type int.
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
    // The log has to name each dropped key, so that its value can be looked up in the copy set
    // aside.
    EXPECT_TRUE(capture.ContainsSubstring(std::string("\"") + bad + "\"")) << bad;
  }
  ASSERT_EQ(capture.CountAt(LogLevel::Error), 1);
  const auto aside = AsideFile();
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(Read(*aside), original);
  EXPECT_TRUE(capture.ContainsSubstring(*aside));
  // Written before the damaged file was moved out of its way.
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_EQ(nlohmann::json::parse(Read(path)),
            nlohmann::json::parse(R"({"GemsAll": {"type": "int", "value": 120}})"));
  // Here something was kept, so the notice says repaired, unlike the one for a file of which
  // nothing could be read.
  ASSERT_EQ(DataFile::PendingNotices().size(), 1u);
  EXPECT_THAT(DataFile::PendingNotices()[0],
              ::testing::StartsWith("prefs.json was damaged: repaired, the original is kept as"));
}

// A declared key holds what the game means by it; anything else is damage, never a default
// that the next write would make permanent.
TEST_F(LocalPrefsTest, DeclaredKeysRefuseWrongTypesNegativeCountsAndTimesThatAreNoNumbers) {
  LocalPrefs::DeclareKey("GemsAll", LocalPrefs::Rule::Count);
  LocalPrefs::DeclareKey("BestTimeSeconds", LocalPrefs::Rule::Time);
  LocalPrefs::DeclareKey("LastAdDate", LocalPrefs::Rule::String);
  // As a prefix the rule covers Player12 and Player-7, where a number follows, but not PlayerName,
  // which the cases below use as an undeclared key.
  LocalPrefs::DeclareKey("Player", LocalPrefs::Rule::Int, /*prefix=*/true);
  // The value is pasted in as raw JSON, so a string has to bring its own quotes.
  const auto entry = [](const char* type, const std::string& value) {
    return std::string("{\"type\": \"") + type + "\", \"value\": " + value + "}";
  };
  struct Case {
    const char* key;
    std::string stored;
    std::string kept;  // the entry as read back, "" when dropped
  };
  // A number of the other type is converted when nothing is lost: 120.0 becomes the count 120 and
  // 42 the time 42.0. 12.5 has a fraction and 1e30 does not fit an int, so both are dropped, as
  // are negative values, texts under number rules and times that are not finite.
  const Case cases[] = {
      {"GemsAll", entry("float", "120.0"), entry("int", "120")},
      {"GemsAll", entry("float", "1e30"), ""},
      {"GemsAll", entry("float", "12.5"), ""},
      {"GemsAll", entry("int", "-5"), ""},
      {"GemsAll", entry("string", "\"120\""), ""},
      {"BestTimeSeconds", entry("float", "\"NaN\""), ""},
      {"BestTimeSeconds", entry("float", "\"Infinity\""), ""},
      {"BestTimeSeconds", entry("float", "-1"), ""},
      {"BestTimeSeconds", entry("int", "42"), entry("float", "42.0")},
      {"LastAdDate", entry("int", "20240601"), ""},
      {"Player12", entry("float", "1.0"), entry("int", "1")},
      {"Player-7", entry("string", "\"yes\""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
    // Closed before the directory is emptied, so that the store of the previous round cannot write
    // into the new one.
    LocalPrefs::Close();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string original = "{\"" + std::string(c.key) + "\": " + c.stored +
                                 ", \"PlayerName\": " + entry("string", "\"x\"") + "}";
    Write(path, original);
    LogCapture capture;
    LocalPrefs::Open(path);
    // Even an entry that could be converted counts as damage: it is logged and the original file
    // is kept aside.
    EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
    EXPECT_TRUE(capture.ContainsSubstring(std::string("\"") + c.key + "\""));
    const auto aside = AsideFile();
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(Read(*aside), original);
    // The parsed file, which hides the fixture's clock of the same name within this loop.
    const nlohmann::json now = nlohmann::json::parse(Read(path));
    EXPECT_EQ(now["PlayerName"]["value"], "x");  // undeclared: kept as it is
    if (c.kept.empty())
      EXPECT_FALSE(now.contains(c.key)) << now;
    else
      EXPECT_EQ(now[c.key], nlohmann::json::parse(c.kept));
  }
  // The rules outlast Close, as the loop above relies on, and would otherwise apply to the same
  // keys in later tests.
  LocalPrefs::ForgetDeclaredKeys();
}

// Something the store cannot read is no damage: it is neither moved nor replaced, and the
// store plays on in memory without writing.
TEST_F(LocalPrefsTest, AFileThatCannotBeReadIsLeftAsItIsAndNeverWritten) {
  // Two things that are no regular file: a directory in the place of the store, and a symbolic
  // link, which is refused even though its target holds valid JSON.
  fs::create_directory(path);
  fs::create_symlink(dir / "elsewhere.json", dir / "linked.json");
  Write(dir / "elsewhere.json", "{}");
  for (const std::string& p : {path, (dir / "linked.json").string()}) {
    SCOPED_TRACE(p);
    DataFile::ResetSessionForTests();
    LogCapture capture;
    LocalPrefs::Open(p);
    LocalPrefs::SetInt("GemsAll", 3);
    // The failed save is reported to the caller, but the value stays readable in memory.
    EXPECT_FALSE(LocalPrefs::Flush());
    EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 3);
    LocalPrefs::Close();
    // Counted after Close, so opening, flushing and closing together may log one error and no
    // more.
    EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
    EXPECT_TRUE(capture.ContainsSubstring(p + " is a ")) << capture.Lines()[0].text;
    EXPECT_EQ(DataFile::PendingNotices().size(), 1u);
  }
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(fs::is_symlink(dir / "linked.json"));
  // The target is unchanged, so nothing was written through the link; the file list shows no
  // copies set aside and no temporary files.
  EXPECT_EQ(Read((dir / "elsewhere.json").string()), "{}");
  EXPECT_EQ(Files(), (std::vector<std::string>{"elsewhere.json", "linked.json", "prefs.json"}));
}

// A full disk while repairing: the damaged file stays as it was (never replaced later in the
// session either), and the store plays with what it could read.
TEST_F(LocalPrefsTest, ARepairThatCannotBeWrittenLeavesTheDamagedFileAsItWas) {
  // "Bad" is malformed, which forces a repair, and the sound "Pad" of 4000 characters makes the
  // repaired text far larger than the limit set below.
  const std::string original =
      R"({"GemsAll": {"type": "int", "value": 120}, "Bad": 1, "Pad": {"type": "string", "value": ")" +
      std::string(4000, 'p') + "\"}}";
  Write(path, original);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // A write beyond the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with an error, much like a full disk. This has to come before the limit
  // is lowered.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, as a process without privileges could not raise the hard one
  // again.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  LogCapture capture;
  LocalPrefs::Open(path);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 120);
  EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
  EXPECT_TRUE(capture.ContainsSubstring("cannot repair " + path));
  // The limit is lifted by now and a write could succeed, but it would replace the damaged file,
  // of which no copy exists. Flush therefore has to keep refusing.
  LocalPrefs::SetInt("GemsAll", 121);
  EXPECT_FALSE(LocalPrefs::Flush());
  LocalPrefs::Close();
  EXPECT_EQ(Read(path), original);
  EXPECT_EQ(Files(), std::vector<std::string>{"prefs.json"});
  EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
}

TEST_F(LocalPrefsTest, UpdateFlushesOneSecondAfterTheFirstUnsavedChange) {
  LocalPrefs::Open(path);
  // The first unsaved change sets the deadline to 100 + 1 = 101; the change at 100.5 does not make
  // it 101.5.
  LocalPrefs::SetInt("GemsAll", 1);  // t = 100
  now = 100.5;
  LocalPrefs::SetInt("GemsAll", 2);  // later changes do not push the deadline back
  now = 100.99;
  LocalPrefs::Update();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(LocalPrefs::IsDirty());

  now = 101.0;
  LocalPrefs::Update();  // handed to the writer thread
  // The write runs on another thread, so the file and the dirty flag can be checked only after
  // waiting for it.
  LocalPrefs::WaitForWrites();
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_EQ(nlohmann::json::parse(Read(path))["GemsAll"]["value"], 2);

  // A new change after a save starts a new delay: due at 201, so the update at 200.5 writes
  // nothing.
  now = 200;
  LocalPrefs::SetInt("GemsAll", 3);
  now = 200.5;
  LocalPrefs::Update();
  EXPECT_TRUE(LocalPrefs::IsDirty());
  now = 201;
  LocalPrefs::Update();
  // What one frame handed over is on disk by the next.
  now = 201.03;
  // This change is due at 202.03. The update finishes the earlier write of 3 without waiting being
  // asked for, and leaves 4 unsaved, so the store stays dirty.
  LocalPrefs::SetInt("GemsAll", 4);
  LocalPrefs::Update();
  EXPECT_EQ(nlohmann::json::parse(Read(path))["GemsAll"]["value"], 3);
  EXPECT_TRUE(LocalPrefs::IsDirty());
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
  // Five steps of 0.7 s make 3.5 s, well past the one-second delay, so saving comes due again
  // while the failure lasts, yet no further error may be logged.
  for (int frame = 0; frame < 5; ++frame) {
    now += 0.7;
    LocalPrefs::Update();
  }
  EXPECT_EQ(capture.CountAt(LogLevel::Error), 1);
  EXPECT_TRUE(capture.ContainsSubstring("LocalPrefs: cannot save " + blocked));
  // The start menu says it too, once.
  ASSERT_EQ(DataFile::PendingNotices().size(), 1u);
  EXPECT_THAT(DataFile::PendingNotices()[0], ::testing::HasSubstr("prefs.json cannot be saved"));
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 7);
  EXPECT_TRUE(LocalPrefs::IsDirty());

  // The directory becomes writable: the next attempt saves what was kept in memory.
  fs::remove(blocker);
  fs::create_directories(blocker);
  // Moves time on far enough for the next attempt to be due.
  now += 1.0;
  LocalPrefs::Update();
  LocalPrefs::WaitForWrites();
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_EQ(nlohmann::json::parse(Read(blocked))["GemsAll"]["value"], 7);

  // A new failure after a success is a new streak and is reported again.
  fs::remove_all(blocker);
  Write(blocker.string(), "blocked again");
  LocalPrefs::SetInt("GemsAll", 8);
  // The successful save in between ended the first streak, which is why the error count goes from
  // 1 to 2.
  EXPECT_FALSE(LocalPrefs::Flush());
  EXPECT_EQ(capture.CountAt(LogLevel::Error), 2);
}

// A declared key's entry is made at Open and moved into the store by its first write: the
// store and its file read as if it had been made then, a key never written is not there.
TEST_F(LocalPrefsTest, TheFirstWriteOfADeclaredKeyStoresItLikeAnyOther) {
  LocalPrefs::DeclareKey("GemsAll", LocalPrefs::Rule::Count);
  LocalPrefs::DeclareKey("BestTimeSeconds", LocalPrefs::Rule::Time);
  LocalPrefs::DeclareKey("LastAdDate", LocalPrefs::Rule::String);
  LocalPrefs::DeclareKey("Unused", LocalPrefs::Rule::Int);
  LocalPrefs::Open(path);
  LocalPrefs::SetInt("GemsAll", 12);
  LocalPrefs::SetFloat("BestTimeSeconds", std::numeric_limits<float>::infinity());
  // Long enough not to fit inside the string object itself, so moving the entry into the store has
  // to carry over heap memory as well.
  LocalPrefs::SetString("LastAdDate", "a date long enough to need the heap");
  LocalPrefs::SetString("Other", "x");
  // A second write to a key already moved into the store must change that entry, not add another.
  LocalPrefs::SetInt("GemsAll", 13);
  EXPECT_FALSE(LocalPrefs::HasKey("Unused"));
  ASSERT_TRUE(LocalPrefs::Flush());
  // Compared byte for byte: keys sorted by name and not by order of writing, two spaces per level,
  // a final newline, infinity as a string, and no trace of "Unused".
  const std::string expected =
      "{\n"
      "  \"BestTimeSeconds\": {\n    \"type\": \"float\",\n    \"value\": \"Infinity\"\n  },\n"
      "  \"GemsAll\": {\n    \"type\": \"int\",\n    \"value\": 13\n  },\n"
      "  \"LastAdDate\": {\n    \"type\": \"string\",\n    \"value\": \"a date long enough to need "
      "the heap\"\n  },\n"
      "  \"Other\": {\n    \"type\": \"string\",\n    \"value\": \"x\"\n  }\n"
      "}\n";
  EXPECT_EQ(Read(path), expected);
  EXPECT_EQ(LocalPrefs::Contents(), expected);
  LocalPrefs::Close();
  LocalPrefs::Open(path);
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 13);
  EXPECT_EQ(LocalPrefs::GetString("LastAdDate"), "a date long enough to need the heap");
  // GetStringInto reports a missing key or another type through its result and leaves the target
  // alone, so a caller can fill in a default beforehand.
  std::string into = "left as it was";
  EXPECT_FALSE(LocalPrefs::GetStringInto("Missing", into));
  EXPECT_FALSE(LocalPrefs::GetStringInto("GemsAll", into)) << "not a string";
  EXPECT_EQ(into, "left as it was");
  EXPECT_TRUE(LocalPrefs::GetStringInto("LastAdDate", into));
  EXPECT_EQ(into, "a date long enough to need the heap");
  LocalPrefs::ForgetDeclaredKeys();
}

// A world run on another thread has a store of its own, and keeps what it changed when it
// ends without a save.
TEST_F(LocalPrefsTest, EachWorldHasItsOwnStoreAndAWorldThatEndsKeepsItsChanges) {
  LocalPrefs::Open(path);
  LocalPrefs::SetInt("GemsAll", 1);
  const std::string other = (dir / "other.json").string();
  std::thread([&] {
    World world;
    // Declared after the world and so destroyed before it: the scope ends first, then the world,
    // whose end has to write the changes that were not flushed.
    WorldScope in(world);
    EXPECT_FALSE(LocalPrefs::HasKey("GemsAll"));
    LocalPrefs::Open(other);
    LocalPrefs::SetInt("GemsAll", 2);
    LocalPrefs::SetString("Name", "elsewhere");
  }).join();
  // The thread has been joined, so its file is complete, and this thread's store still has its own
  // value, keys and path.
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 1);
  EXPECT_FALSE(LocalPrefs::HasKey("Name"));
  EXPECT_EQ(LocalPrefs::FilePath(), path);
  const auto kept = nlohmann::json::parse(Read(other));
  EXPECT_EQ(kept["GemsAll"]["value"], 2);
  EXPECT_EQ(kept["Name"]["value"], "elsewhere");
}

TEST_F(LocalPrefsTest, WithoutAFileTheStoreWorksInMemory) {
  EXPECT_EQ(LocalPrefs::FilePath(), "");
  // SetUp leaves the store closed, so there is no file behind it. Flush succeeds and clears the
  // dirty flag without writing, and Close then discards the values.
  LocalPrefs::SetString("GameSaveData", "{}");
  EXPECT_EQ(LocalPrefs::GetString("GameSaveData"), "{}");
  EXPECT_TRUE(LocalPrefs::Flush());
  EXPECT_FALSE(LocalPrefs::IsDirty());
  EXPECT_TRUE(Files().empty());
  LocalPrefs::Close();
  EXPECT_FALSE(LocalPrefs::HasKey("GameSaveData"));
}

TEST_F(LocalPrefsTest, DefaultDataDirFollowsXdg) {
  // Copies the value, since the pointer from getenv may not outlive a later setenv. An empty
  // optional stands for an unset variable, which is different from an empty one.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto xdg = saved("XDG_DATA_HOME");
  const auto home = saved("HOME");

  ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  EXPECT_EQ(LocalPrefs::DefaultDataDir(), (dir / "xdg" / "rockfall").string());

  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  // The XDG rules accept absolute paths only, so a relative value counts as unset and the
  // directory under HOME is used.
  EXPECT_EQ(LocalPrefs::DefaultDataDir(),
            (dir / "home" / ".local" / "share" / "rockfall").string());
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(LocalPrefs::DefaultDataDir(),
            (dir / "home" / ".local" / "share" / "rockfall").string());

  // The environment belongs to the whole process, so both variables are put back as they were; one
  // that was unset is removed rather than set to an empty text.
  for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", xdg}, std::pair{"HOME", home}}) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
}

}  // namespace
