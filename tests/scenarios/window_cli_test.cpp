// The rockfall binary as its command line sets it up, in a window (SDL's dummy driver) or
// headless: what --mute leaves closed, what --verbose adds to the console.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/scenarios/rockfall_process.h"

namespace {

using namespace rockfall_process;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the rockfall binary with chosen arguments and checks its exit code and the text it prints.
// Window() starts a 20-frame windowed session and appends a test's extra arguments, while the
// verbosity test builds a headless command line of its own. Both tests run once without the flag
// and once with it, so a change in the output can be put down to the flag.
class WindowCliTest : public RockfallProcessTest {
 protected:
  WindowCliTest() : RockfallProcessTest("window-cli") {}
  // Set before any run, because the binary takes its environment from the test process. The final
  // 1 replaces values the machine may already have set.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);  // a device that always opens, on any machine
  }
  RunResult Window(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--frames", "20", "--seed", "3", "--window", "320x180",
                                     "--data-dir", Path("data")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Rockfall(args);
  }
};

TEST_F(WindowCliTest, MuteOpensNoSoundDevice) {
  const RunResult sound = Window({});
  ASSERT_EQ(sound.exitCode, 0) << sound.output;
  // This line has to appear without --mute first, or its absence from the muted run would prove
  // nothing.
  EXPECT_THAT(sound.output, HasSubstr("Audio: playing through"));

  const RunResult muted = Window({"--mute"});
  ASSERT_EQ(muted.exitCode, 0) << muted.output;
  EXPECT_THAT(muted.output, HasSubstr("Audio: muted; no sound device is opened"));
  EXPECT_THAT(muted.output, Not(HasSubstr("Audio: playing through")));
  EXPECT_THAT(muted.output, Not(HasSubstr("sound device;")));
}

TEST_F(WindowCliTest, ThePlayByPlayShowsOnlyWhenVerbose) {
  const std::vector<std::string> run = {"--headless", "--frames", "200",        "--play",
                                        "--seed",     "3",        "--data-dir", Path("data")};
  const RunResult quiet = Rockfall(run);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_THAT(quiet.output, HasSubstr("[info] rockfall: version"));
  EXPECT_THAT(quiet.output, Not(HasSubstr("[debug]")));
  EXPECT_THAT(quiet.output, Not(HasSubstr("CURRENT LEVEL")));

  // A copy of the same arguments, seed included, so the command lines differ in the flag alone.
  std::vector<std::string> verbose = run;
  verbose.push_back("--verbose");
  const RunResult loud = Rockfall(verbose);
  ASSERT_EQ(loud.exitCode, 0) << loud.output;
  EXPECT_THAT(loud.output, HasSubstr("[debug] CURRENT LEVEL: 0"));
  EXPECT_THAT(loud.output, HasSubstr("[debug] TimeLeaderboardManager: Started tracking time"));
}

}  // namespace
