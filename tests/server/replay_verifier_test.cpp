// The real verifier: recordings the game made, replayed by the game in a child process, and the
// same recordings edited the ways a cheat would edit them.

#include "server/replay_verifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/replay.h"
#include "tests/server/server_fixture.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace server_test {
namespace {

// One headless session of the game, recorded, whose first run dies on its own and so sets a
// best time (a seed it does so with: some seeds live through the 900 frames); and that time in the milliseconds the game reports.
struct PlayedRun {
  // The bytes of the recording file; empty if the game failed to record.
  std::string recording;
  // Stays -1 when the game failed or its prefs hold no best time, so tests that need a real time
  // first assert that it is above 0.
  int64_t milliseconds = -1;
};

// The static runs the game once, on first use, and the tests share the result. A failed session is
// remembered too and not tried again.
const PlayedRun& Played() {
  static const PlayedRun run = [] {
    PlayedRun r;
    const fs::path dir = fs::path(testing::TempDir()) / ("rf-verifier-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = std::string(ROCKFALL_EXE) + " --headless --play --frames 900 --seed 1 --record " +
                            (dir / "run.rfreplay").string() + " --data-dir " +
                            (dir / "data").string() + " >" + (dir / "out.txt").string() + " 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      // Not a fatal assertion, because those return nothing and this lambda must return a
      // PlayedRun.
      ADD_FAILURE() << "the game did not record a session: " << ReadFile(dir / "out.txt");
      return r;
    }
    r.recording = ReadFile(dir / "run.rfreplay");
    // With exceptions turned off, a missing or broken file parses to a discarded value, which is
    // no object, so the time stays at -1.
    const nlohmann::json prefs = nlohmann::json::parse(ReadFile(dir / "data" / "prefs.json"),
                                                       nullptr, false);
    // Rounded to the nearest millisecond because the cast alone cuts off the fraction: a product
    // of 12344.999 would become 12344.
    if (prefs.is_object() && prefs.contains("BestTimeSeconds"))
      r.milliseconds = static_cast<int64_t>(
          std::nearbyint(prefs["BestTimeSeconds"]["value"].get<float>() * 1000.0f));
    fs::remove_all(dir);
    return r;
  }();
  return run;
}

// The verifiers' scratch space, gone when the tests end.
fs::path WorkDir() {
  static const fs::path dir =
      fs::path(testing::TempDir()) / ("rf-verify-work-" + std::to_string(::getpid()));
  // Built after dir and therefore destroyed before it at exit, so the path is still valid inside
  // the destructor.
  static const struct Cleanup {
    ~Cleanup() {
      // The overload with an error code does not throw; an exception leaving a destructor would
      // end the program.
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  return dir;
}

// Replays with the same executable that made the recording, as a genuine run can only be proved if
// the game plays it out the same way again.
server::ChildProcessVerifier MakeVerifier(double budgetSeconds = 30) {
  return server::ChildProcessVerifier(
      {ROCKFALL_EXE, Catalogue().assetsRoot,
       WorkDir().string(),
       budgetSeconds, size_t{1} << 30});
}

// The recording parsed, changed by `edit`, and written back with a checksum that fits, as a
// cheat who read the file format would.
std::string Edited(const std::function<void(Replay&)>& edit) {
  Replay r;
  std::string error;
  // A failed parse is reported without stopping, since the function has to return a string.
  EXPECT_TRUE(Replay::Parse(Played().recording, r, error)) << error;
  edit(r);
  return r.Serialize();
}

TEST(ReplayVerifierTest, AGenuineRunIsProvedAtTheTimeItReported) {
  ASSERT_GT(Played().milliseconds, 0) << "the recorded run set no best time";
  server::ChildProcessVerifier verifier = MakeVerifier();
  const server::VerifyVerdict v = verifier.Verify({Played().recording, Played().milliseconds});
  EXPECT_TRUE(v.accepted) << v.reason;
  EXPECT_EQ(v.provedScore, Played().milliseconds);
  // All 900 frames asked for at recording time are replayed, not just those up to the run's end.
  EXPECT_EQ(v.frames, 900);
}

TEST(ReplayVerifierTest, ForgedClaimsAndEditedRecordingsAreRefusedWithTheReason) {
  // Without a recorded time the claims below would be built on -1 and refused for the wrong
  // reason.
  ASSERT_GT(Played().milliseconds, 0);
  const int64_t ms = Played().milliseconds;
  struct Case {
    const char* what;
    std::string recording;
    int64_t claim;
    const char* reason;
  };
  // The first two cases leave the recording whole and move only the claim, 1000 ms up and 1 ms
  // down: the time must match exactly, so even claiming less is refused.
  const Case cases[] = {
      {"a time the run did not reach", Played().recording, ms + 1000, "its replay shows"},
      {"a time a little under the run's", Played().recording, ms - 1, "its replay shows"},
      {"taps added at other frames",
       Edited([](Replay& r) {
         std::vector<ReplayInput> inputs = r.inputs.ToVector();
         inputs.push_back({40, {UiInputEvent::Kind::PointerDown, {640, 360}, ""}});
         inputs.push_back({41, {UiInputEvent::Kind::PointerUp, {640, 360}, ""}});
         // Puts the taps of frames 40 and 41 in their place among the others. A stable sort keeps
         // the order of inputs within a frame, so the added taps are the only change.
         std::stable_sort(inputs.begin(), inputs.end(),
                          [](const ReplayInput& a, const ReplayInput& b) { return a.frame < b.frame; });
         r.inputs.clear();
         for (const ReplayInput& i : inputs) r.inputs.push_back(i);
       }),
       ms, "does not match"},
      {"another seed", Edited([](Replay& r) { r.seed ^= 1; }), ms, "does not match"},
      {"a final state made up", Edited([](Replay& r) { r.finalDigest ^= 0xff; }), ms,
       "does not match"},
      {"a record already set on the device, so no new best",
       Edited([](Replay& r) {
         // A stored best of 100000 s is beyond what 900 frames can reach, so the replay sets no
         // new one.
         for (ReplayFile& f : r.startFiles)
           if (f.name == "prefs.json")
             f.bytes = R"({"BestTimeSeconds": {"type": "float", "value": 100000.0}})";
         // A session begun in an empty data directory may have no prefs file to change, so one is
         // added; either way the replay starts with the high record.
         if (std::none_of(r.startFiles.begin(), r.startFiles.end(),
                          [](const ReplayFile& f) { return f.name == "prefs.json"; }))
           r.startFiles.push_back(
               {"prefs.json", R"({"BestTimeSeconds": {"type": "float", "value": 100000.0}})"});
       }),
       ms, ""},
      {"other game content", Edited([](Replay& r) { r.assetsDigest ^= 1; }), ms, "other assets"},
      {"a damaged file", Played().recording.substr(0, Played().recording.size() / 2), ms,
       "cannot be replayed: the recording cannot be played: truncated"},
      {"not a recording at all", "GET / HTTP/1.1\r\n\r\n", ms, "cannot be replayed"},
  };
  server::ChildProcessVerifier verifier = MakeVerifier();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const server::VerifyVerdict v = verifier.Verify({c.recording, c.claim});
    EXPECT_FALSE(v.accepted);
    // An empty expectation stands for any wording; that some reason is given is checked below for
    // every case.
    if (*c.reason) {
      EXPECT_THAT(v.reason, HasSubstr(c.reason));
    }
    EXPECT_THAT(v.reason, Not(HasSubstr("rf-verify-work"))) << "the server's own paths stay inside";
    EXPECT_FALSE(v.reason.empty());
  }
}

TEST(ReplayVerifierTest, AReplayOverItsTimeBudgetIsStoppedAndRefused) {
  // A game that never ends its replay.
  const fs::path hang = fs::path(testing::TempDir()) / ("rf-hang-" + std::to_string(::getpid()));
  // exec turns the shell into sleep itself, so stopping the child stops the sleeper and leaves no
  // second process behind.
  std::ofstream(hang) << "#!/bin/sh\nexec sleep 60\n";
  fs::permissions(hang, fs::perms::owner_all);
  server::ChildProcessVerifier verifier(
      {hang.string(), Catalogue().assetsRoot,
       WorkDir().string(),
       1, size_t{1} << 30});
  const server::VerifyVerdict v = verifier.Verify({Played().recording, Played().milliseconds});
  fs::remove(hang);
  EXPECT_FALSE(v.accepted);
  EXPECT_THAT(v.reason, HasSubstr("longer than the 1 s allowed"));
  // Well under the script's 60 s, so the replay was cut off and did not end by itself.
  EXPECT_LT(v.seconds, 10);
}

TEST(ReplayVerifierTest, TheReplayGetsACleanEnvironmentAndNoneOfTheServersFiles) {
  // A stand-in for the game that notes what it was given.
  const fs::path dir = fs::path(testing::TempDir()) / ("rf-probe-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path probe = dir / "probe.sh";
  // $$ is the shell's own process id, so ls lists the descriptors the shell was given and not
  // those ls opens for itself.
  std::ofstream(probe) << "#!/bin/sh\nls /proc/$$/fd > " << (dir / "fds").string() << "\nenv > "
                       << (dir / "env").string() << "\n";
  fs::permissions(probe, fs::perms::owner_all);
  // What the server holds open and does not mark close-on-exec (its sockets, say), on a number
  // the shell of the probe leaves alone.
  const int opened = ::open("/dev/null", O_RDONLY);
  // dup2 leaves the copy without the close-on-exec flag, so a plain fork and exec would hand 200
  // on to the child.
  const int held = ::dup2(opened, 200);
  ::close(opened);
  ::setenv("ROCKFALL_DATABASE_URL", "postgresql://rockfall:secret@db/rockfall", 1);
  server::ChildProcessVerifier verifier(
      {probe.string(), Catalogue().assetsRoot, (dir / "work").string(), 10, size_t{1} << 30});
  // The probe ends without replaying anything, so it is refused; what it noted down is read only
  // after Verify has returned.
  EXPECT_FALSE(verifier.Verify({Played().recording, Played().milliseconds}).accepted);
  ::unsetenv("ROCKFALL_DATABASE_URL");
  ::close(held);
  std::istringstream fds(ReadFile(dir / "fds"));
  std::vector<std::string> open;
  for (std::string fd; fds >> fd;) open.push_back(fd);
  // Standard output must be listed, which shows that the probe ran; an empty list would satisfy
  // the next check without proving anything.
  EXPECT_THAT(open, ::testing::Contains("1"));
  EXPECT_THAT(open, Not(::testing::Contains(std::to_string(held))));
  const std::string env = ReadFile(dir / "env");
  // Likewise proof that the environment was written out, before checking that the password in the
  // database URL set above is not in it.
  EXPECT_THAT(env, HasSubstr("ROCKFALL_ASSETS="));
  EXPECT_THAT(env, Not(HasSubstr("secret")));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace server_test
