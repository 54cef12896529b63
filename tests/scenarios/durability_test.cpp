// Nothing the player earned is lost: a process killed at any moment leaves a preference file
// that parses and is at most a second behind, and a data directory that cannot be written
// costs one clear error while the game plays on from memory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "engine/local_prefs.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kFps = 30;

fs::path FreshDir(const std::string& name) {
  const fs::path dir =
      fs::path(testing::TempDir()) / ("durability-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The child: a game loop that banks a gem every frame, in game time (1/30 s per frame, the
// clock the store measures its one-second delay with), and reports each finished frame.
[[noreturn]] void BankForever(const std::string& prefsPath, int reportFd) {
  double now = 0;
  LocalPrefs::SetClockForTests([&] { return now; });
  LocalPrefs::Open(prefsPath);
  // Enough other keys that a write takes a while and a kill often lands inside one.
  for (int i = 0; i < 200; ++i)
    LocalPrefs::SetString("Padding" + std::to_string(i), std::string(64, 'a' + i % 26));
  for (int64_t frame = 1;; ++frame) {
    LocalPrefs::SetInt("GemsAll", static_cast<int>(frame));
    now += 1.0 / kFps;
    LocalPrefs::Update();
    if (::write(reportFd, &frame, sizeof frame) != sizeof frame) ::_exit(3);
  }
}

TEST(DurabilityTest, AKillAtAnyMomentLeavesAWholeFileAtMostASecondBehind) {
  const fs::path dir = FreshDir("kill");
  const std::string prefs = (dir / "prefs.json").string();
  std::mt19937 random(20240601);  // kill moments: seeded, so a failure names its round
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(prefs);  // a fresh install: the wallet then counts this round's frames
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      BankForever(prefs, fds[1]);
    }
    ::close(fds[1]);
    // Let it run a random number of frames (past the first writes in most rounds), then kill
    // it wherever it is.
    const int64_t killAfter = std::uniform_int_distribution<int64_t>(1, 400)(random);
    int64_t frame = 0, last = 0;
    while (last < killAfter && ::read(fds[0], &frame, sizeof frame) == sizeof frame) last = frame;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    // Frames it finished before it died.
    while (::read(fds[0], &frame, sizeof frame) == sizeof frame) last = frame;
    ::close(fds[0]);

    // Changes are written once the oldest is a second old: at most 30 frames, and one more
    // for the float sum of the frame times.
    const bool mustExist = last > kFps + 1;
    if (!fs::exists(prefs)) {
      EXPECT_FALSE(mustExist) << "no file after " << last << " frames";
      continue;
    }
    const auto j = nlohmann::json::parse(ReadFile(prefs), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "torn file after " << last << " frames";
    ASSERT_TRUE(j.contains("GemsAll"));
    const int64_t wallet = j["GemsAll"]["value"].get<int64_t>();
    EXPECT_GE(wallet, last - kFps - 1) << "lost more than a second";
    EXPECT_LE(wallet, last + 1);
    EXPECT_EQ(j.size(), 201u);

    // The game opens it cleanly and sweeps up what the killed write left.
    LogCapture log;
    LocalPrefs::Open(prefs);
    EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), wallet);
    LocalPrefs::Close();
    EXPECT_EQ(log.CountAt(LogLevel::Error), 0);
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename(), "prefs.json") << "left behind: " << e.path();
  }
  LocalPrefs::SetClockForTests(nullptr);
  fs::remove_all(dir);
}

// --- the game itself on a data directory it cannot write

struct GameRun {
  int exitCode = -1;
  std::string output;
};

// Runs the game through the shell (so limits can be set for it alone), output through a pipe:
// a file-size limit does not apply to pipes.
GameRun RunGame(const std::string& shellPrefix, const std::string& args) {
  const std::string cmd = shellPrefix + " exec '" + ROCKFALL_EXE + "' " + args + " 2>&1";
  GameRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (text.substr(start, end - start).find(part) != std::string::npos) ++n;
    start = end + 1;
  }
  return n;
}

TEST(DurabilityTest, ADataDirectoryThatCannotBeWrittenCostsOneErrorAndTheGamePlaysOn) {
  const fs::path dir = FreshDir("unwritable");
  // Under a regular file: no directory can be made there, whoever runs the test (root too).
  std::ofstream(dir / "file") << "x";
  const std::string blocked = (dir / "file" / "data").string();
  // Full: no file may grow past 0 bytes; writes fail with EFBIG once the signal is ignored.
  fs::create_directories(dir / "full");
  const std::string full = (dir / "full").string();

  struct Case {
    const char* name;
    std::string prefix;
    std::string dataDir;
    const char* error;  // said once
  };
  const Case cases[] = {
      {"under a regular file", "", blocked, "Playing without saving"},
      {"full", "trap '' XFSZ; ulimit -f 0;", full, "LocalPrefs: cannot save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 900 frames: the run ends, and the game saves its results.
    const GameRun r =
        RunGame(c.prefix, "--headless --frames 900 --play --seed 2 --data-dir '" + c.dataDir + "'");
    EXPECT_THAT(r.output, HasSubstr("ran 900 frames")) << r.output;
    EXPECT_EQ(CountLines(r.output, c.error), 1) << r.output;
    // The failed save at exit is reported as a failure.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(fs::path(c.dataDir) / "prefs.json"));
  }
  fs::remove_all(dir);
}

}  // namespace
