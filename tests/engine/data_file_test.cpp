/*
 * Checks the layer that reads and writes the game's data files: what it accepts, how it reports
 * trouble, and that a failed or interrupted write never costs the player the old contents. The
 * tests put real nodes, file modes, size limits and killed child processes in its way, then look
 * at the directory with plain file calls of their own. Refusal rules, notices and the step hook
 * are state of the whole process, so the fixture clears them around each test. The last tests
 * cover the number conversions, which are plain functions without state.
 */
#include "engine/data_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/numbers.h"

namespace fs = std::filesystem;

namespace {

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::path(::testing::TempDir()) / ("rf_datafile_" + std::to_string(::getpid()));
    // Each test has a directory of its own, and `outside` lies beside it, so a write that escapes
    // through a link shows up in that file.
    dir = root / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    outside = root / (std::string(info->name()) + "-outside.txt");
    Write(outside, "outside");
    DataFile::ResetSessionForTests();
  }
  void TearDown() override {
    DataFile::ResetSessionForTests();
    DataFile::SetStepHookForTests(nullptr);
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing out of the teardown.
    fs::remove_all(root, ec);
  }

  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Reads without DataFile, so that the code under test does not vouch for itself. A missing file
  // gives an empty string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Lists dot files too, which is how a leftover temporary is noticed. Sorted because directory
  // order is unspecified.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string P(const char* name) const { return (dir / name).string(); }

  // A unix socket bound at `path` (closed at once: the node stays).
  static void MakeSocket(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(s);
  }

  fs::path root, dir, outside;
};

// Every kind of thing in the place of a data file: read in bounded time (a FIFO with no
// writer would block a plain open), classified, and named in the message.
TEST_F(DataFileTest, ReadsOnlyRegularFilesAndSaysWhatElseIsThere) {
  Write(dir / "ok.json", "{}");
  fs::create_directory(dir / "dir.json");
  ASSERT_EQ(::mkfifo(P("fifo.json").c_str(), 0644), 0);
  fs::create_symlink(outside, dir / "link.json");
  MakeSocket(P("sock"));
  // 100 bytes against the limit of 64 that the reads below pass in.
  Write(dir / "big.json", std::string(100, ' '));

  struct Case {
    const char* name;
    DataFile::Status status;
    const char* says;
  };
  const Case cases[] = {
      {"ok.json", DataFile::Status::Ok, ""},
      {"none.json", DataFile::Status::Missing, ""},
      {"dir.json", DataFile::Status::Unreadable, "is a directory"},
      {"fifo.json", DataFile::Status::Unreadable, "is a FIFO"},
      {"link.json", DataFile::Status::Unreadable, "symbolic link"},
      {"sock", DataFile::Status::Unreadable, "not a regular file"},
      {"big.json", DataFile::Status::Damaged, "too large (100 bytes; at most 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFile::ReadResult r = DataFile::Read(P(c.name), 64);
    EXPECT_EQ(r.status, c.status) << r.error;
    if (*c.says) {
      EXPECT_NE(r.error.find(P(c.name)), std::string::npos) << r.error;
      EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
      EXPECT_TRUE(r.bytes.empty());
    }
  }
  EXPECT_EQ(DataFile::Read(P("ok.json"), 64).bytes, "{}");
  // The link was refused and its target still holds its text.
  EXPECT_EQ(Read(outside), "outside");
}

TEST_F(DataFileTest, AReadErrorIsUnreadableNotDamage) {
  // /proc/self/mem is a regular file whose first page (address 0) fails to read with EIO.
  const DataFile::ReadResult eio = DataFile::Read("/proc/self/mem", 1 << 20);
  EXPECT_EQ(eio.status, DataFile::Status::Unreadable);
  EXPECT_NE(eio.error.find("/proc/self/mem"), std::string::npos) << eio.error;
  EXPECT_NE(eio.error.find(std::strerror(EIO)), std::string::npos) << eio.error;


  // Root reads a file of mode 000: the read then runs in a child that gave up root.
  Write(dir / "locked.json", "{}");
  fs::permissions(dir / "locked.json", fs::perms::none);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code alone, since a failed expectation in it would not
  // reach the parent's results. It leaves by _exit, so it runs neither the fixture's teardown nor
  // the exit handlers.
  if (child == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const DataFile::ReadResult denied = DataFile::Read(P("locked.json"), 64);
    const bool named = denied.error.find(P("locked.json")) != std::string::npos &&
                       denied.error.find(std::strerror(EACCES)) != std::string::npos;
    ::_exit(denied.status == DataFile::Status::Unreadable && named ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child here also keeps the file in place until its read is over.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as unreadable; 2: cannot drop root";
}

TEST_F(DataFileTest, JsonThatIsEmptyBrokenOrTooDeepIsDamaged) {
  // The brackets balance, so this is valid JSON and its depth is the one reason to refuse it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"truncated", "{\"a\": {\"b\": 1", "not valid JSON"},
      {"garbage", "\x01\xff garbage", "not valid JSON"},
      {"deep", deep, "nested more than 64 levels deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(dir / "f.json", c.text);
    const DataFile::JsonResult r = DataFile::ReadJson(P("f.json"));
    EXPECT_EQ(r.status, DataFile::Status::Damaged);
    EXPECT_NE(r.error.find(P("f.json") + " is " + c.says), std::string::npos) << r.error;
    // A damaged file still returns its bytes, unlike the unreadable and oversized ones above,
    // which return none.
    EXPECT_EQ(r.bytes, c.text);  // kept for the aside copy
  }
  // At the limit it is read.
  Write(dir / "f.json", std::string(64, '[') + std::string(64, ']'));
  // The limit is inclusive: 64 levels parse.
  EXPECT_TRUE(DataFile::ReadJson(P("f.json")).Ok());
}

TEST_F(DataFileTest, ReplaceWritesWholeFilesAndLeavesNoTemporary) {
  ASSERT_TRUE(DataFile::Replace(P("a.json"), "one"));
  // A file that did not exist before is created readable and writable by its owner alone.
  EXPECT_EQ(fs::status(dir / "a.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A mode that Replace would not choose for a new file, so keeping it can be told from setting
  // the default again.
  fs::permissions(dir / "a.json", fs::perms::owner_all | fs::perms::group_read);
  ASSERT_TRUE(DataFile::Replace(P("a.json"), "two"));
  EXPECT_EQ(Read(dir / "a.json"), "two");
  // The file keeps the mode it was given.
  EXPECT_EQ(fs::status(dir / "a.json").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);
  // The listing includes dot files, so a temporary left by either write would appear here.
  EXPECT_EQ(Files(), std::vector<std::string>{"a.json"});
}

// Nothing outside the data directory is changed through a link, and nothing that is not a
// regular file is replaced.
TEST_F(DataFileTest, WritesRefuseWhatIsNotARegularFile) {
  fs::create_symlink(outside, dir / "link.json");
  fs::create_directory(dir / "dir.json");
  ASSERT_EQ(::mkfifo(P("fifo.json").c_str(), 0644), 0);
  for (const char* name : {"link.json", "dir.json", "fifo.json"}) {
    SCOPED_TRACE(name);
    const DataFile::WriteResult w = DataFile::Replace(P(name), "new");
    EXPECT_FALSE(w.ok);
    // `refused` marks a write that was turned down because of what is there, as opposed to one
    // that was tried and failed.
    EXPECT_TRUE(w.refused);
    EXPECT_NE(w.error.find(P(name)), std::string::npos) << w.error;
    DataFile::Appender log;
    const DataFile::WriteResult a = log.Open(P(name));
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find(P(name)), std::string::npos) << a.error;
  }
  EXPECT_EQ(Read(outside), "outside");
  // The nodes themselves must survive too: a rename over the link would leave `outside` intact and
  // still destroy the link.
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.json"));
}

TEST_F(DataFileTest, AFailedWriteLeavesTheOldFileAsItWas) {
  Write(dir / "a.json", "old");
  // A full disk: no file may grow past 8 bytes (the signal ignored, writes fail with EFBIG).
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process; ignored, it lets the write return an error instead.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Just the soft limit is lowered, so the old value can be restored without privileges.
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const DataFile::WriteResult w = DataFile::Replace(P("a.json"), std::string(100, 'x'));
  DataFile::Appender log;
  // Results are kept in variables and checked after the limit is lifted, because the limit covers
  // every regular file the process writes, including a test log.
  const bool opened = log.Open(P("log.txt")).ok;
  const DataFile::WriteResult a = log.Append(std::string(100, 'y'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(w.ok);
  // The write was attempted and ran out of room, so it is a failure and not a refusal.
  EXPECT_FALSE(w.refused);
  EXPECT_NE(w.error.find("cannot save " + P("a.json")), std::string::npos) << w.error;
  EXPECT_NE(w.error.find(std::strerror(EFBIG)), std::string::npos) << w.error;
  EXPECT_EQ(Read(dir / "a.json"), "old");
  EXPECT_TRUE(opened);
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error.find(P("log.txt")), std::string::npos) << a.error;
  log.Close();
  // Opening created the log, and the failed append may have left a few bytes in it; it goes before
  // the listing, which looks for leftovers of Replace.
  fs::remove(dir / "log.txt");
  EXPECT_EQ(Files(), std::vector<std::string>{"a.json"});
}

TEST_F(DataFileTest, CreateNewNeverReplacesAFile) {
  Write(dir / "shot.png", "first");
  const DataFile::WriteResult w = DataFile::CreateNew(P("shot.png"), "second");
  EXPECT_FALSE(w.ok);
  // `exists` tells a caller that the name is taken, so that it can try another one.
  EXPECT_TRUE(w.exists);
  EXPECT_EQ(Read(dir / "shot.png"), "first");
  ASSERT_TRUE(DataFile::CreateNew(P("shot-2.png"), "second"));
  EXPECT_EQ(Read(dir / "shot-2.png"), "second");
  EXPECT_EQ(Files(), (std::vector<std::string>{"shot-2.png", "shot.png"}));
}

TEST_F(DataFileTest, SessionRulesRefuseWritesToAFileOrEverythingInADirectory) {
  Write(dir / "kept.json", "mine");
  DataFile::LeaveUntouched(P("kept.json"), "kept.json could not be read");
  // The trailing slash makes the rule cover everything below the directory; without one, as above,
  // it names a single file.
  DataFile::LeaveUntouched((dir / "sub").string() + "/", "sub is busy");
  const DataFile::WriteResult w = DataFile::Replace(P("kept.json"), "other");
  EXPECT_TRUE(w.refused);
  EXPECT_NE(w.error.find("kept.json could not be read"), std::string::npos) << w.error;
  EXPECT_EQ(Read(dir / "kept.json"), "mine");
  EXPECT_FALSE(DataFile::WritesRefused((dir / "sub" / "x.json").string()).empty());
  // The directory's own path is covered as well, even when given without the slash.
  EXPECT_FALSE(DataFile::WritesRefused((dir / "sub").string()).empty());
  // "subway.json" begins with "sub" but is not inside it, so comparing bare prefixes would refuse
  // it wrongly.
  EXPECT_TRUE(DataFile::WritesRefused((dir / "subway.json").string()).empty());
  EXPECT_TRUE(DataFile::WritesRefused(P("other.json")).empty());
}

TEST_F(DataFileTest, RecoverWritesTheRepairAndKeepsEveryDamagedOriginal) {
  Write(dir / "p.json", "damaged 1");
  // The second argument is the repaired text to put in place; the damaged bytes go to the aside
  // copy whose path is returned.
  const DataFile::RecoverResult first = DataFile::Recover(P("p.json"), std::string_view("{}"));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(Read(dir / "p.json"), "{}");
  EXPECT_EQ(Read(first.asidePath), "damaged 1");
  EXPECT_TRUE(DataFile::IsAsideCopy(fs::path(first.asidePath).filename().string()));

  // Damaged again within the same second: a copy of its own.
  Write(dir / "p.json", "damaged 2");
  const DataFile::RecoverResult second = DataFile::Recover(P("p.json"), std::nullopt);
  ASSERT_TRUE(second.ok) << second.error;
  // The second copy needs a new name, or it would overwrite the first damaged original.
  EXPECT_NE(second.asidePath, first.asidePath);
  EXPECT_EQ(Read(second.asidePath), "damaged 2");
  EXPECT_EQ(Read(first.asidePath), "damaged 1");
  EXPECT_FALSE(fs::exists(dir / "p.json"));  // nothing to repair it with: removed
  // Just the two aside copies remain.
  EXPECT_EQ(Files().size(), 2u);
}

// A kill -9 at every step of a repair: the original is still in place, or the repair is and
// the original is in its aside copy.
TEST_F(DataFileTest, AKillAtAnyStepOfARepairLosesNothing) {
  for (const char* step : {"written", "kept", "renamed"}) {
    SCOPED_TRACE(step);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "p.json", "damaged");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, so the hook lives in the child's memory and the parent is not
      // affected.
      DataFile::SetStepHookForTests([step](std::string_view at) {
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the disk stays exactly as
        // it was at that step.
        if (at == step) ::raise(SIGKILL);
      });
      DataFile::Recover(P("p.json"), std::string_view("repaired"));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Also proves that the step was reached: a child whose hook never matched would exit normally
    // and fail here.
    ASSERT_TRUE(WIFSIGNALED(status));

    // A kill may leave the half-finished temporary behind, so it is swept before the files are
    // counted.
    DataFile::RemoveTemporaries(P("p.json"));
    std::vector<std::string> asides;
    for (const std::string& name : Files())
      if (DataFile::IsAsideCopy(name)) asides.push_back(name);
    const std::string now = Read(dir / "p.json");
    if (now == "damaged") {
      // Before the rename the original is still in place, and a copy may or may not have been made
      // yet, so zero or one is right.
      EXPECT_LE(asides.size(), 1u);
    } else {
      EXPECT_EQ(now, "repaired");
      // Once the repair is in place the copy must exist, as it is then the only place where the
      // damaged original survives.
      ASSERT_EQ(asides.size(), 1u);
      EXPECT_EQ(Read(dir / asides[0]), "damaged");
    }
    // The file itself plus its copies: 1 + 0 or 1 + 1. Anything more is a leftover.
    EXPECT_EQ(Files().size(), 1 + asides.size()) << "a temporary file is left";
  }
}

TEST_F(DataFileTest, RemoveTemporariesSweepsOnlyThatFilesLeftovers) {
  Write(dir / "p.json", "{}");
  Write(dir / ".p.json.tmp-abc123", "half");
  Write(dir / ".other.json.tmp-abc123", "not ours");
  // Its name fits the pattern of a temporary, but it is a link, and the sweep leaves it where it
  // is.
  fs::create_symlink(outside, dir / ".p.json.tmp-link");
  DataFile::RemoveTemporaries(P("p.json"));
  EXPECT_EQ(Files(), (std::vector<std::string>{".other.json.tmp-abc123", ".p.json.tmp-link",
                                               "p.json"}));
  EXPECT_EQ(Read(outside), "outside");
}

TEST_F(DataFileTest, AppenderAddsToTheEndAndCreatesTheFile) {
  DataFile::Appender log;
  ASSERT_TRUE(log.Open(P("a.log")));
  ASSERT_TRUE(log.Append("one\n"));
  log.Close();
  // Opening an existing log must continue after "one" and not truncate it.
  ASSERT_TRUE(log.Open(P("a.log")));
  ASSERT_TRUE(log.Append("two\n"));
  // Read while the log is still open, so an appended line is in the file without waiting for
  // Close.
  EXPECT_EQ(Read(dir / "a.log"), "one\ntwo\n");
}

TEST_F(DataFileTest, NoticesAreShownOnceAndTheSameLineIsOneNotice) {
  DataFile::Notify("prefs.json was damaged");
  DataFile::Notify("prefs.json was damaged");
  EXPECT_EQ(DataFile::PendingNotices(), std::vector<std::string>{"prefs.json was damaged"});
  DataFile::MarkNoticesShown();
  EXPECT_TRUE(DataFile::PendingNotices().empty());
  DataFile::Notify("consent.json was damaged");
  // Only the new notice is pending; the one already marked as shown does not return.
  EXPECT_EQ(DataFile::PendingNotices(), std::vector<std::string>{"consent.json was damaged"});
}

// --- numbers

TEST(NumbersTest, FloatToIntRefusesWhatAnIntegerCannotHold) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // The fraction is cut off toward zero, so -12.9 gives -12 and not -13.
  EXPECT_EQ(Numbers::FloatToInt<int32_t>(12.9), 12);
  EXPECT_EQ(Numbers::FloatToInt<int32_t>(-12.9), -12);
  // Above INT32_MAX as a double, but it truncates to a value that fits, so the bound to test
  // against is 2147483648, exclusive.
  EXPECT_EQ(Numbers::FloatToInt<int32_t>(2147483647.9), INT32_MAX);
  EXPECT_EQ(Numbers::FloatToInt<int32_t>(-2147483648.0), INT32_MIN);
  EXPECT_EQ(Numbers::FloatToInt<int64_t>(-9223372036854775808.0), INT64_MIN);
  // The largest double below 2^64, which is 2^64 - 2048.
  EXPECT_EQ(Numbers::FloatToInt<uint64_t>(18446744073709549568.0), 18446744073709549568u);
  for (double bad : {nan, inf, -inf, 2147483648.0, -2147483649.0, 1e300})
    EXPECT_FALSE(Numbers::FloatToInt<int32_t>(bad).has_value()) << bad;
  // This is 2^63. INT64_MAX has no exact double and rounds up to this value, so a `<=` against the
  // converted maximum would let it through.
  EXPECT_FALSE(Numbers::FloatToInt<int64_t>(9223372036854775808.0).has_value());
  EXPECT_FALSE(Numbers::FloatToInt<uint32_t>(-1.0).has_value());
  EXPECT_FALSE(Numbers::FloatToInt<uint64_t>(18446744073709551616.0).has_value());
}

TEST(NumbersTest, JsonToIntTakesWholeNumbersInRangeOnly) {
  using nlohmann::json;
  EXPECT_EQ(Numbers::JsonToInt<int32_t>(json(120)), 120);
  // A float with no fraction counts as whole, while 120.5 below is refused and not cut down to
  // 120.
  EXPECT_EQ(Numbers::JsonToInt<int32_t>(json(120.0)), 120);
  EXPECT_EQ(Numbers::JsonToInt<int32_t>(json(-5)), -5);
  // Stored as unsigned in the JSON, but the value fits, so the stored kind does not matter.
  EXPECT_EQ(Numbers::JsonToInt<int64_t>(json(uint64_t{1} << 62)), int64_t{1} << 62);
  const json bad[] = {json(120.5), json("120"), json(true), json(nullptr), json(1e30),
                      json(int64_t{1} << 40), json(std::nan(""))};
  // Numeric strings, booleans and null are not converted, and 2^40 is whole but too large for 32
  // bits.
  for (const json& v : bad) EXPECT_FALSE(Numbers::JsonToInt<int32_t>(v).has_value()) << v;
  EXPECT_FALSE(Numbers::JsonToInt<uint32_t>(json(-1)).has_value());
  // A plain cast would turn this value into -1.
  EXPECT_FALSE(Numbers::JsonToInt<int64_t>(json(UINT64_MAX)).has_value());
}

TEST(NumbersTest, SaturatingAddStopsAtTheLimits) {
  // The plain sum would be signed overflow, which is undefined in C++, so the limit has to be
  // tested before adding.
  EXPECT_EQ(Numbers::SaturatingAdd<int32_t>(INT32_MAX, 1), INT32_MAX);
  // This sum lands exactly on the limit and is a true result, not a clamped one.
  EXPECT_EQ(Numbers::SaturatingAdd<int32_t>(INT32_MAX - 1, 1), INT32_MAX);
  EXPECT_EQ(Numbers::SaturatingAdd<int32_t>(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(Numbers::SaturatingAdd<int32_t>(10, -3), 7);
  EXPECT_EQ(Numbers::SaturatingAdd<int64_t>(INT64_MAX, INT64_MAX), INT64_MAX);
}

}  // namespace
