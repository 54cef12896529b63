// The rockfall binary: a session recorded in the window (SDL's dummy driver) replays
// headless into the same state, a headless recording watched in the window ends in the same
// state, and the window refuses a recording it cannot trust as the headless check does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/scenarios/rockfall_process.h"

namespace {

namespace fs = std::filesystem;
using namespace rockfall_process;
using ::testing::HasSubstr;

// Records sessions with the rockfall binary in one mode, replays them in another and compares the
// state digests the two runs print. The recording file in the test's directory is the link between
// the runs: the first writes it and the second is started from it. The last test alters such a
// file on disk and expects the binary to refuse it without playing a frame in the window.
class WindowReplayCliTest : public RockfallProcessTest {
 protected:
  WindowReplayCliTest() : RockfallProcessTest("window-replay-cli") {}
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }
};

TEST_F(WindowReplayCliTest, AWindowSessionReplaysHeadlessIntoTheSameState) {
  const RunResult recorded =
      Rockfall({"--frames", "60", "--fps", "60", "--play", "--seed", "9", "--mute", "--window",
                "320x180", "--data-dir", Path("data"), "--record", Path("window.rfreplay")});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
  ASSERT_THAT(recorded.output, HasSubstr("frames in the window"));
  const std::string digest = Digest(recorded.output);
  // Checked before the replay, since two runs that both print no digest would otherwise compare as
  // equal.
  ASSERT_FALSE(digest.empty()) << recorded.output;

  // The replay gets no seed, frame count, frame rate or --play, so it has only the recording to
  // reproduce the session from.
  const RunResult replayed = Rockfall({"--headless", "--replay", Path("window.rfreplay")});
  EXPECT_EQ(replayed.exitCode, 0) << replayed.output;
  EXPECT_EQ(Digest(replayed.output), digest) << replayed.output;
  EXPECT_THAT(replayed.output, HasSubstr("ended in the recorded state"));
}

TEST_F(WindowReplayCliTest, AHeadlessRecordingWatchedInTheWindowEndsInTheSameState) {
  const RunResult recorded =
      Rockfall({"--headless", "--frames", "75", "--fps", "60", "--play", "--seed", "4",
                "--data-dir", Path("data"), "--record", Path("headless.rfreplay")});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
  const std::string digest = Digest(recorded.output);
  ASSERT_FALSE(digest.empty()) << recorded.output;

  // Only window settings and --mute are added to the recording. Neither may change the state that
  // the 75 headless frames ended in.
  const RunResult watched =
      Rockfall({"--replay", Path("headless.rfreplay"), "--mute", "--window", "320x180"});
  EXPECT_EQ(watched.exitCode, 0) << watched.output;
  EXPECT_THAT(watched.output, HasSubstr("frames in the window"));
  EXPECT_EQ(Digest(watched.output), digest) << watched.output;
  EXPECT_THAT(watched.output, HasSubstr("ended in the recorded state"));
}

// The session a player plays is recorded without --record; the run that sets a new best time
// is saved from it, and plays back into the state it was saved in.
TEST_F(WindowReplayCliTest, TheBestRunIsSavedFromTheSessionAndReplaysIntoItsState) {
  const RunResult played = Rockfall(
      {"--headless", "--autoplay", "--frames", "9000", "--seed", "5", "--data-dir", Path("data")});
  ASSERT_EQ(played.exitCode, 0) << played.output;
  const fs::path best = dir_ / "data" / "best-run.rfreplay";
  ASSERT_TRUE(fs::exists(best)) << played.output;
  // The pattern wants a start number above zero: "start 120" passes and "start 0" fails. The saved
  // run therefore begins part of the way into the session, not at its first frame.
  EXPECT_THAT(ReadFile(best), ::testing::ContainsRegex("\nstart [1-9][0-9]*\n"));

  const RunResult replayed = Rockfall({"--headless", "--replay", best.string()});
  EXPECT_EQ(replayed.exitCode, 0) << replayed.output;
  EXPECT_THAT(replayed.output, HasSubstr("ended in the recorded state"));
}

TEST_F(WindowReplayCliTest, TheWindowRefusesADamagedOrForeignRecordingBeforeOpening) {
  const std::string file = Path("run.rfreplay");
  ASSERT_EQ(Rockfall({"--headless", "--frames", "30", "--play", "--seed", "5", "--data-dir",
                      Path("data"), "--record", file})
                .exitCode,
            0);
  const std::string text = ReadFile(file);
  struct Case {
    std::string text;
    const char* error;
  };
  std::string damaged = text;
  // The text "\nframes " is 8 characters long, so this reaches the first digit of the frame count.
  // Flipping the lowest bit turns a '3' into a '2' and keeps any digit a digit, so the line still
  // reads as a number and the damage has to be found another way.
  damaged[damaged.find("\nframes ") + 8] ^= 1;
  std::string foreign = text;
  // Replaces the first line up to its newline, which stays, so the lines after it are untouched.
  foreign.replace(0, foreign.find('\n'), "rockfall-replay 9");
  for (const Case& c : {Case{damaged, "damaged"}, Case{foreign, "replay format version 9"}}) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the binary opens it. Each case overwrites the same file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    const RunResult r = Rockfall({"--replay", file, "--mute"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr(file));
    EXPECT_THAT(r.output, HasSubstr(c.error));
    // The frame summary is missing, so the refusal came before the window played anything.
    EXPECT_THAT(r.output, ::testing::Not(HasSubstr("frames in the window")));
  }
}

}  // namespace
