// The rockfall binary in a window (SDL's dummy driver) as its command line sets it up: what
// --mute leaves closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/scenarios/rockfall_process.h"

namespace {

using namespace rockfall_process;
using ::testing::HasSubstr;
using ::testing::Not;

class WindowCliTest : public RockfallProcessTest {
 protected:
  WindowCliTest() : RockfallProcessTest("window-cli") {}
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
  EXPECT_THAT(sound.output, HasSubstr("Audio: playing through"));

  const RunResult muted = Window({"--mute"});
  ASSERT_EQ(muted.exitCode, 0) << muted.output;
  EXPECT_THAT(muted.output, HasSubstr("Audio: muted; no sound device is opened"));
  EXPECT_THAT(muted.output, Not(HasSubstr("Audio: playing through")));
  EXPECT_THAT(muted.output, Not(HasSubstr("sound device;")));
}

}  // namespace
