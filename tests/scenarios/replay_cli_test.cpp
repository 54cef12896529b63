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
// A file's asset digest names the asset folder of its build; where only the way content is
// stored changed since, the line is cleared ("not known") so the end state still decides.
TEST_F(ReplayCliTest, RecordingsOfEarlierBuildsEndInTheirRecordedState) {
  for (const char* name : {"autoplay_seed7_format4.rfreplay"}) {
    SCOPED_TRACE(name);
    std::string text = ReadFile(std::filesystem::path(ROCKFALL_RECORDINGS_DIR) / name);
    ASSERT_FALSE(text.empty());
    const size_t assets = text.find("\nassets ");
    ASSERT_NE(assets, std::string::npos);
    const size_t end = text.find('\n', assets + 1);
    text.replace(assets, end - assets, "\nassets 0000000000000000");
    std::string body = text.substr(0, text.rfind("checksum "));
    char sum[40];
    std::snprintf(sum, sizeof sum, "checksum %016llx\n",
                  static_cast<unsigned long long>(StateDigest::Fnv1a(body)));
    const std::string file = Path(name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body + sum;

    const RunResult r = Rockfall({"--headless", "--replay", file});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("ended in the recorded state"));
  }
}

}  // namespace
