// The rockfall binary records a headless run and plays it back into the same state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/state_digest.h"
#include "tests/scenarios/rockfall_process.h"

namespace {

using namespace rockfall_process;
using ::testing::HasSubstr;

class ReplayCliTest : public RockfallProcessTest {
 protected:
  ReplayCliTest() : RockfallProcessTest("replay-cli") {}
};

TEST_F(ReplayCliTest, AReplayOfAHeadlessRunEndsInTheRecordedStateWithoutTouchingTheData) {
  const std::string data = Path("data");
  // A first run leaves preferences behind, so the recorded one starts from a used install.
  ASSERT_EQ(
      Rockfall({"--headless", "--frames", "200", "--play", "--seed", "3", "--data-dir", data})
          .exitCode,
      0);
  const RunResult recorded = Rockfall({"--headless", "--frames", "600", "--play", "--seed", "11",
                                       "--data-dir", data, "--record", Path("run.rfreplay")});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
  const std::string digest = Digest(recorded.output);
  ASSERT_FALSE(digest.empty()) << recorded.output;
  const std::string prefsAfterRecording = ReadFile(dir_ / "data" / "prefs.json");

  const RunResult replayed = Rockfall({"--headless", "--replay", Path("run.rfreplay")});
  EXPECT_EQ(replayed.exitCode, 0) << replayed.output;
  EXPECT_EQ(Digest(replayed.output), digest) << replayed.output;
  EXPECT_EQ(ReadFile(dir_ / "data" / "prefs.json"), prefsAfterRecording);

  // Another seed ends elsewhere: the digest does tell runs apart.
  const RunResult other = Rockfall({"--headless", "--frames", "600", "--play", "--seed", "12",
                                    "--data-dir", data, "--record", Path("other.rfreplay")});
  EXPECT_NE(Digest(other.output), digest);
}

TEST_F(ReplayCliTest, ADamagedOrMismatchedRecordingFailsNamingTheFile) {
  const std::string file = Path("run.rfreplay");
  ASSERT_EQ(Rockfall({"--headless", "--frames", "90", "--play", "--seed", "5", "--data-dir",
                      Path("data"), "--record", file})
                .exitCode,
            0);
  const std::string text = ReadFile(file);

  // One byte changed.
  std::string damaged = text;
  damaged[damaged.find("\nframes ") + 8] ^= 1;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
  RunResult r = Rockfall({"--headless", "--replay", file});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.output, HasSubstr(file));
  EXPECT_THAT(r.output, HasSubstr("damaged"));

  // Sound file, other end state: the digest check fails the run.
  std::string body = text.substr(0, text.find("digest "));
  body += "digest 0123456789abcdef\n";
  char sum[40];
  std::snprintf(sum, sizeof sum, "checksum %016llx\n",
                static_cast<unsigned long long>(StateDigest::Fnv1a(body)));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << body + sum;
  r = Rockfall({"--headless", "--replay", file});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.output, HasSubstr("replay of " + file + " failed"));
  EXPECT_THAT(r.output, HasSubstr("final state digest"));

  // Missing.
  r = Rockfall({"--headless", "--replay", Path("none.rfreplay")});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.output, HasSubstr(Path("none.rfreplay")));
}

// Recordings kept from earlier builds: a change that alters how the game plays shows here.
// Their asset folders differ from today's (content moved into assets/ since), which alone
// refuses nothing: the checkpoints decide.
TEST_F(ReplayCliTest, RecordingsOfEarlierBuildsEndInTheirRecordedState) {
  for (const char* name : {"autoplay_seed7_format4.rfreplay"}) {
    SCOPED_TRACE(name);
    const RunResult r = Rockfall(
        {"--headless", "--replay", (std::filesystem::path(ROCKFALL_RECORDINGS_DIR) / name).string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("ended in the recorded state"));
  }
}

// Asset files that differ only in form replay a run; ones that change play stop it, saying so.
TEST_F(ReplayCliTest, OtherAssetsReplayAsLongAsTheCheckpointsMatch) {
  const std::filesystem::path shipped =
      std::filesystem::path(ROCKFALL_RECORDINGS_DIR).parent_path().parent_path().parent_path() /
      "assets";
  const std::string file = Path("run.rfreplay");
  const RunResult recorded =
      Rockfall({"--headless", "--autoplay", "--frames", "900", "--seed", "4", "--data-dir",
                Path("data"), "--record", file},
               300, {"ROCKFALL_ASSETS=" + shipped.string()});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.output;

  const auto assetsWith = [&](const std::string& folder, const std::string& from,
                              const std::string& to) {
    const std::filesystem::path dir = dir_ / folder;
    std::filesystem::copy(shipped, dir, std::filesystem::copy_options::recursive);
    std::string rocks = ReadFile(dir / "rocks.json");
    EXPECT_NE(rocks.find(from), std::string::npos);
    for (size_t at = rocks.find(from); at != std::string::npos; at = rocks.find(from, at + to.size()))
      rocks.replace(at, from.size(), to);
    std::ofstream(dir / "rocks.json", std::ios::binary | std::ios::trunc) << rocks;
    return "ROCKFALL_ASSETS=" + dir.string();
  };
  const RunResult reformatted = Rockfall({"--headless", "--replay", file}, 300,
                                         {assetsWith("spaced", "\"speed\": 2,", "\"speed\":   2,")});
  EXPECT_EQ(reformatted.exitCode, 0) << reformatted.output;
  EXPECT_THAT(reformatted.output, HasSubstr("recorded with other assets"));
  EXPECT_THAT(reformatted.output, HasSubstr("ended in the recorded state"));

  const RunResult bigger = Rockfall({"--headless", "--replay", file}, 300,
                                    {assetsWith("bigger", "\"radius\": 0.22,", "\"radius\": 0.5,")});
  EXPECT_NE(bigger.exitCode, 0) << bigger.output;
  EXPECT_THAT(bigger.output, HasSubstr("failed"));
  EXPECT_THAT(bigger.output, HasSubstr("(it was recorded with other assets)"));
}

}  // namespace
