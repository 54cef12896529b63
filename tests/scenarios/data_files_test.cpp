// Every file of the data directory against every kind of damage, in the real game: a run that
// plays (and so reads and writes every file) must end by itself in bounded time, name the file
// when something was wrong with it, keep the player's gems, unlocks and best time (or the
// damaged original, byte for byte, beside it), and change nothing outside the data directory.
//
// Each row prints one line ("row: file | damage | exit code | outcome") for the record.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uid_t kNobody = 65534;
constexpr int kTimeoutSeconds = 60;

// The player's own data, as a long-time player has it.
const char* const kPrefs = R"({
  "BestTimeSeconds": {"type": "float", "value": 5.5},
  "GemsAll": {"type": "int", "value": 1234},
  "Player1": {"type": "int", "value": 1},
  "PickedCharacter": {"type": "int", "value": 1}
})";
const char* const kPlayerId = "local-1c70fc20";  // the stand-in's id of "Player"

struct DataFileKind {
  const char* name;  // relative to the data directory
  std::string good;
  std::string wrongTypes;   // sound JSON, a value of another type
  std::string hugeNumbers;  // sound JSON, numbers no count or time can be
  bool parsed = true;       // false: never read back (a log)
  std::vector<std::string> args = {};  // what makes the game use it
};

// The online service's files, with a server that is not there (what waits stays on disk).
const std::vector<std::string> kOnline = {"--game-service", "online", "--server",
                                          "http://127.0.0.1:1"};

const std::vector<DataFileKind>& Files() {
  static const std::vector<DataFileKind> files = {
      {"prefs.json", kPrefs,
       R"({"GemsAll": {"type": "float", "value": 12.5}, "Player1": {"type": "int", "value": 1},
           "BestTimeSeconds": {"type": "string", "value": "fast"}})",
       R"({"GemsAll": {"type": "int", "value": 1e30}, "Player1": {"type": "int", "value": 1},
           "BestTimeSeconds": {"type": "float", "value": 1e400}})"},
      {"consent.json", R"({"answer": "accepted"})", R"({"answer": 3})", R"({"answer": 1e400})"},
      {"game_service/player.json",
       std::string(R"({"displayName": "Player", "playerId": ")") + kPlayerId + "\"}",
       R"({"displayName": 7, "playerId": []})", R"({"displayName": 1e400})"},
      {"game_service/achievements.json",
       std::string("{\"") + kPlayerId +
           R"(": {"CgkI8J3k9ZkYEAIQAg": {"currentSteps": 1, "percent": 100.0,
              "revealed": true, "unlocked": true}}})",
       std::string("{\"") + kPlayerId +
           R"(": {"CgkI8J3k9ZkYEAIQAg": {"currentSteps": "one", "unlocked": "yes"}}})",
       std::string("{\"") + kPlayerId +
           R"(": {"CgkI8J3k9ZkYEAIQAg": {"currentSteps": 1e30, "percent": 1e400}}})"},
      {"game_service/leaderboards.json",
       std::string(R"({"CgkI8J3k9ZkYEAIQAQ": [{"displayName": "Player", "playerId": ")") +
           kPlayerId + R"(", "score": 5500, "timestampMs": 1798105501579}]})",
       R"({"CgkI8J3k9ZkYEAIQAQ": [{"playerId": "x", "score": "fast"}]})",
       R"({"CgkI8J3k9ZkYEAIQAQ": [{"playerId": "x", "score": 1e300, "timestampMs": 1e400}]})"},
      {"game_service/saved_games.json",
       std::string("{\"") + kPlayerId +
           R"(": {"GameSaveData": {"data": "e30=", "description": "d",
              "modifiedUnixMs": 1798105501600}}})",
       std::string("{\"") + kPlayerId + R"(": {"GameSaveData": {"data": 5, "description": []}}})",
       std::string("{\"") + kPlayerId +
           R"(": {"GameSaveData": {"playedTimeSeconds": 1e400, "modifiedUnixMs": 1e300}}})"},
      {"analytics.log", "2026-12-24T09:00:00Z core: dependency check started\n", "", "", false},
      {"online/device.json",
       R"({"deviceId": "rf-abcdefghijklmnopqrstuvwx",
           "deviceSecret": "0123456789012345678901234567890123456789abc"})",
       R"({"deviceId": 5, "deviceSecret": []})", R"({"deviceId": 1e400, "deviceSecret": 1e300})",
       true, kOnline},
      {"online/outbox.json",
       R"({"nextId": 3, "ops": [{"id": 2, "kind": "progress",
           "achievement": "CgkI8J3k9ZkYEAIQBw", "percent": 50}]})",
       R"({"nextId": "x", "ops": [{"id": "2", "kind": 7}]})",
       R"({"nextId": 1e300, "ops": [{"id": 1e300, "kind": "progress", "achievement": "a",
           "percent": 1e400}]})",
       true, kOnline},
      {"online/state.json", R"({"saveVersions": {"GameSaveData": 2}})",
       R"({"saveVersions": {"GameSaveData": "two"}})",
       R"({"saveVersions": {"GameSaveData": 1e300}})", true, kOnline},
  };
  return files;
}

enum class Damage {
  Missing,
  Empty,
  Truncated,
  Garbage,
  WrongTypes,
  HugeNumbers,
  DeepNesting,
  Oversized,
  Directory,
  Fifo,
  LinkOutside,
  Unreadable,
  ReadError,
  FullDisk,
};

const char* Name(Damage d) {
  switch (d) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::Truncated: return "truncated";
    case Damage::Garbage: return "garbage";
    case Damage::WrongTypes: return "wrong types";
    case Damage::HugeNumbers: return "NaN/huge numbers";
    case Damage::DeepNesting: return "deep nesting";
    case Damage::Oversized: return "oversized";
    case Damage::Directory: return "a directory";
    case Damage::Fifo: return "a FIFO";
    case Damage::LinkOutside: return "a symlink outside";
    case Damage::Unreadable: return "unreadable";
    case Damage::ReadError: return "read error (EIO)";
    case Damage::FullDisk: return "full disk";
  }
  return "?";
}

// Leaves bytes of its own, which the file's original bytes must be kept as.
bool HoldsBytes(Damage d) {
  return d != Damage::Missing && d != Damage::Directory && d != Damage::Fifo &&
         d != Damage::LinkOutside;
}

struct Row {
  const DataFileKind* file;
  Damage damage;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const DataFileKind& f : Files())
    for (int d = 0; d <= static_cast<int>(Damage::FullDisk); ++d) {
      const Damage damage = static_cast<Damage>(d);
      // A log is only appended to: what it holds and how it reads never matter.
      const bool contentOnly = damage == Damage::Empty || damage == Damage::Truncated ||
                               damage == Damage::WrongTypes || damage == Damage::HugeNumbers ||
                               damage == Damage::DeepNesting || damage == Damage::Oversized ||
                               damage == Damage::ReadError;
      if (!f.parsed && contentOnly) continue;
      rows.push_back({&f, damage});
    }
  return rows;
}

std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string s = std::string(info.param.file->name) + "_" + Name(info.param.damage);
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct GameRun {
  bool finished = false;  // by itself, within the time limit
  int exitCode = -1;      // or 128 + signal
  std::string output;
};

struct RunSetup {
  bool asNobody = false;
  bool fullDisk = false;
  std::string readErrorSuffix;
};

// Runs the game, its output through a pipe (a full disk fails writes to files, not pipes),
// killed when it outlives the limit.
GameRun RunGame(const std::vector<std::string>& args, const RunSetup& setup) {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind(asan, 0) == 0)
      asan = v + ":";
    else
      env.push_back(v);
  }
  if (!setup.readErrorSuffix.empty()) {
    env.push_back("LD_PRELOAD=" READ_ERROR_SHIM);
    env.push_back("ROCKFALL_READ_ERROR=" + setup.readErrorSuffix);
    // A sanitizer build wants its runtime loaded first; the shim only wraps read().
    asan += "verify_asan_link_order=0";
  }
  if (asan != "ASAN_OPTIONS=") env.push_back(asan);
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all = {ROCKFALL_EXE};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (setup.fullDisk) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
    }
    if (setup.asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(120);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(121);
  }
  ::close(out[1]);
  GameRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;  // the game closed its output: it has ended
    r.output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // Output closed: the game ends now; a game still running past the limit is killed.
  for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(20000);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return r;
  }
  r.finished = true;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Every regular file below `dir` with its bytes, and every other node with its kind.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::end(it); it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    const std::string rel = fs::relative(it->path(), dir, ec).string();
    if (fs::is_regular_file(st))
      out[rel] = ReadFile(it->path());
    else
      out[rel] = "<" + std::to_string(static_cast<int>(st.type())) + ">";
  }
  return out;
}

class DataDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) /
            ("rf-datafiles-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    data_ = root_ / "data";
    outside_ = root_ / "outside";
    fs::create_directories(data_);
    fs::create_directories(outside_);
    WriteFile(outside_ / "secret.txt", "outside: never to be read or written\n");
    for (const DataFileKind& f : Files()) WriteFile(data_ / f.name, f.good);
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::end(it);
         it.increment(ec))
      if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    fs::remove_all(root_, ec);
  }

  // Makes the damage; the original bytes a sound game must not lose ("" when none).
  std::string MakeDamage(const DataFileKind& f, Damage d, RunSetup& setup) {
    const fs::path p = data_ / f.name;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string bytes;
    switch (d) {
      case Damage::Missing: fs::remove(p); return "";
      case Damage::Empty: bytes = ""; break;
      case Damage::Truncated: bytes = f.good.substr(0, f.good.size() / 2); break;
      case Damage::Garbage:
      case Damage::FullDisk:
        bytes = std::string("\x89PNG\r\n\x1a\n\0\xff{\"", 13) + std::string(300, '\xfe');
        break;
      case Damage::WrongTypes: bytes = f.wrongTypes; break;
      case Damage::HugeNumbers: bytes = f.hugeNumbers; break;
      case Damage::DeepNesting: bytes = deep; break;
      case Damage::Oversized:
        bytes = "{\"pad\": \"" + std::string(size_t{5} << 20, 'x') + "\"}";
        break;
      case Damage::Directory:
        fs::remove(p);
        fs::create_directories(p / "inside");
        return "";
      case Damage::Fifo:
        fs::remove(p);
        EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
        return "";
      case Damage::LinkOutside:
        fs::remove(p);
        fs::create_symlink(outside_ / "secret.txt", p);
        return "";
      case Damage::Unreadable: bytes = f.good; break;
      case Damage::ReadError:
        bytes = f.good;
        setup.readErrorSuffix = "/data/" + std::string(f.name);
        break;
    }
    WriteFile(p, bytes);
    if (d == Damage::FullDisk) setup.fullDisk = true;
    if (d == Damage::Unreadable) MakeUnreadable(p, fs::perms::owner_write, setup);
    return bytes;
  }

  // Takes the read permission from `p`. Root reads anything: the game then runs as nobody,
  // owning its data but for that permission.
  void MakeUnreadable(const fs::path& p, fs::perms left, RunSetup& setup) const {
    if (::geteuid() == 0) {
      setup.asNobody = true;
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(data_, ec); it != fs::end(it);
           it.increment(ec))
        EXPECT_EQ(::lchown(it->path().c_str(), kNobody, kNobody), 0);
      EXPECT_EQ(::chown(data_.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(p, left);
  }

  // Whether `bytes` are still at `path` or in an aside copy beside it.
  static std::string Kept(const fs::path& path, const std::string& bytes) {
    if (fs::is_regular_file(fs::symlink_status(path)) && ReadFile(path) == bytes)
      return "left as it was";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path.parent_path(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(path.filename().string() + ".corrupt-", 0) == 0 &&
          ReadFile(e.path()) == bytes)
        return "repaired, the original kept as " + name;
    }
    return "";
  }

  // The prefs the test wrote, untouched but for the gems and best time a run adds.
  void ExpectPlayerDataIntact() const {
    const fs::path prefsPath = data_ / "prefs.json";
    json prefs = json::parse(ReadFile(prefsPath), nullptr, false);
    ASSERT_TRUE(prefs.is_object()) << ReadFile(prefsPath);
    EXPECT_GE(prefs["GemsAll"]["value"].get<int>(), 1234);
    EXPECT_EQ(prefs["Player1"]["value"], 1);
    const double best = prefs["BestTimeSeconds"]["value"].get<double>();
    EXPECT_TRUE(std::isfinite(best) && best >= 5.5) << best;
  }

  GameRun PlayASession(const RunSetup& setup = {},
                       const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {"--headless", "--frames", "3000", "--play", "--seed", "2",
                                     "--data-dir", data_.string()};
    args.insert(args.end(), more.begin(), more.end());
    return RunGame(args, setup);
  }

  fs::path root_, data_, outside_;
};

class DataFilesTest : public DataDirectoryTest, public testing::WithParamInterface<Row> {};

TEST_P(DataFilesTest, NoCrashNoHangNothingLostNothingOutsideChanged) {
  const Row row = GetParam();
  const DataFileKind& f = *row.file;
  SCOPED_TRACE(std::string(f.name) + ": " + Name(row.damage));
  if (row.damage == Damage::ReadError && !fs::exists(READ_ERROR_SHIM))
    GTEST_SKIP() << "no read-error shim at " << READ_ERROR_SHIM;
  RunSetup setup;
  const std::string original = MakeDamage(f, row.damage, setup);
  const auto outsideBefore = Snapshot(outside_);
  const fs::path path = data_ / f.name;
  const fs::file_status before = fs::symlink_status(path);

  // A whole session: the menu, a run to the end (a new best time, so the best run is saved),
  // and the game over.
  const GameRun r = PlayASession(setup, f.args);
  ASSERT_TRUE(r.finished) << "did not end within " << kTimeoutSeconds << " s\n" << r.output;
  EXPECT_LT(r.exitCode, 2) << r.output;  // 0, or 1 when something could not be saved
  EXPECT_NE(r.output.find("ran 3000 frames"), std::string::npos) << r.output;

  // What was wrong is said, naming the file.
  // A log is opened to append only: what it holds, or that it cannot be read, is no matter.
  const bool harmless = row.damage == Damage::Missing ||
                        (!f.parsed && (row.damage == Damage::Garbage ||
                                       row.damage == Damage::Unreadable));
  if (!harmless) {
    EXPECT_NE(r.output.find(f.name), std::string::npos) << r.output;
  }

  // The damaged file's own bytes, or the thing in its place, are kept.
  std::string outcome;
  if (row.damage == Damage::Missing) {
    outcome = "a first launch: made afresh";
  } else if (!HoldsBytes(row.damage)) {
    const fs::file_status after = fs::symlink_status(path);
    EXPECT_EQ(after.type(), before.type()) << "the " << Name(row.damage) << " was replaced";
    outcome = after.type() == before.type() ? "refused, left as it was" : "REPLACED";
  } else if (!f.parsed) {
    EXPECT_EQ(ReadFile(path).rfind(original, 0), 0u) << "the log lost its start";
    outcome = "appended to";
  } else {
    outcome = Kept(path, original);
    EXPECT_FALSE(outcome.empty()) << "the damaged original is gone";
    if (outcome.empty()) outcome = "LOST";
  }

  // The player's gems, unlocks and best time: intact, or (prefs.json itself damaged) in the
  // original kept above.
  if (std::string(f.name) != "prefs.json") {
    if (row.damage == Damage::FullDisk) {
      EXPECT_EQ(ReadFile(data_ / "prefs.json"), kPrefs);
    }
    ExpectPlayerDataIntact();
  }

  // Nothing outside the data directory was read into it or changed.
  EXPECT_EQ(Snapshot(outside_), outsideBefore);
  const std::string bestRun = ReadFile(data_ / "best-run.rfreplay");
  EXPECT_EQ(bestRun.find("never to be read"), std::string::npos);

  std::printf("row: %s | %s | exit %d | %s\n", f.name, Name(row.damage), r.exitCode,
              outcome.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DataFilesTest, testing::ValuesIn(Rows()), RowName);

// The service's directory itself, and files of no store that the session recorder reads along
// with the rest (it used to wait on a FIFO and embed what a link pointed at).
TEST_F(DataDirectoryTest, TheServiceDirectoryAndStrayFilesAreNeverFollowedNorWaitedOn) {
  struct Case {
    const char* name;
    std::function<void(RunSetup&)> make;
    bool says;  // the game names it
  };
  const fs::path service = data_ / "game_service";
  const Case cases[] = {
      {"game_service is a file",
       [&](RunSetup&) {
         fs::remove_all(service);
         WriteFile(service, "x");
       },
       true},
      {"game_service links outside",
       [&](RunSetup&) {
         fs::rename(service, outside_ / "game_service");
         fs::create_symlink(outside_ / "game_service", service);
       },
       true},
      {"game_service cannot be read",
       [&](RunSetup& setup) { MakeUnreadable(service, fs::perms::none, setup); }, true},
      {"a FIFO among the files",
       [&](RunSetup&) { ASSERT_EQ(::mkfifo((data_ / "notes").c_str(), 0644), 0); }, false},
      {"a link to a file outside",
       [&](RunSetup&) { fs::create_symlink(outside_ / "secret.txt", data_ / "notes.txt"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RunSetup setup;
    c.make(setup);
    const auto serviceBefore = Snapshot(service);
    const auto outsideBefore = Snapshot(outside_);
    const GameRun r = PlayASession(setup);
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_LT(r.exitCode, 2) << r.output;
    if (c.says) {
      EXPECT_NE(r.output.find("game_service"), std::string::npos) << r.output;
      EXPECT_EQ(Snapshot(service), serviceBefore);  // left as it was
    }
    ExpectPlayerDataIntact();
    EXPECT_EQ(Snapshot(outside_), outsideBefore);
    EXPECT_EQ(ReadFile(data_ / "best-run.rfreplay").find("never to be read"), std::string::npos);
  }
}

}  // namespace
