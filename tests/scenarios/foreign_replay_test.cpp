// A recording may come from anyone (a shared file, a best run planted in the data directory):
// the rockfall binary replays it as a game and nothing more, refuses what no recording holds
// at once, and reads a large one in memory in proportion to its size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/replay.h"
#include "engine/sanitizers.h"
#include "engine/state_digest.h"
#include "engine/version.h"
#include "tests/scenarios/rockfall_process.h"

namespace {


using namespace rockfall_process;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The body with a correct checksum line after it: the checksum tells damage, not tampering.
std::string Sealed(std::string body) {
  char sum[40];
  std::snprintf(sum, sizeof sum, "checksum %016llx\n",
                static_cast<unsigned long long>(StateDigest::Fnv1a(body)));
  return body + sum;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += c > ' ' && c <= '~' && c != '%' ? std::string(1, ch) : std::string(hex);
  }
  return out;
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string Header(int64_t frames) {
  return "rockfall-replay " + std::to_string(Replay::kFormatVersion) + "\ngame " + kGameVersion +
         "\nseed 1\nfps 30\nassets 0000000000000000\nframes " + std::to_string(frames) + "\n";
}

class ForeignReplayTest : public RockfallProcessTest {
 protected:
  ForeignReplayTest() : RockfallProcessTest("foreign-replay") {}

  // A genuine recording of a short headless run, its text without the checksum line.
  std::string RecordedBody() {
    const std::string file = Path("genuine.rfreplay");
    const RunResult r = Rockfall({"--headless", "--frames", "60", "--play", "--seed", "4",
                                  "--data-dir", Path("data"), "--record", file});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string text = ReadFile(file);
    return text.substr(0, text.rfind("checksum "));
  }
};

// Options that write files or start another mode are not the game's to take from a file: a
// recording holding one is refused, naming it, and nothing is written. WATCH BEST RUN starts
// exactly `rockfall --replay=FILE`, which the second form of each run is.
TEST_F(ForeignReplayTest, ARecordingThatAsksForAnythingButTheGameIsRefused) {
  const std::string body = RecordedBody();
  const size_t argsEnd = body.find("\nfile ") != std::string::npos ? body.find("\nfile ")
                                                                   : body.find("\nframes ");
  ASSERT_NE(argsEnd, std::string::npos);
  const fs::path out = dir_ / "written";
  const std::vector<std::string> options = {
      "--soak=5",
      "--bench",
      "--balance=2",
      "--balance-png=" + (out / "chart.png").string(),
      "--screenshot=" + (out / "shot.png").string(),
      "--record=" + (out / "again.rfreplay").string(),
      "--data-dir=" + (out / "data").string(),
      "--replay=" + Path("genuine.rfreplay"),
      "--frames=1",
      "--seed=2",
      "--bench-startup-probe",
      "--help",
      "-h",
      "--",
      "plain",
  };
  const std::string file = Path("crafted.rfreplay");
  for (const std::string& option : options) {
    std::string crafted = body;
    crafted.insert(argsEnd, "\narg " + Escaped(option));
    Write(file, Sealed(crafted));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--headless", "--replay", file},
          std::vector<std::string>{"--replay=" + file}}) {
      const RunResult r = Rockfall(args, 60);
      EXPECT_EQ(r.exitCode, 1) << option << "\n" << r.output;
      EXPECT_THAT(r.output, HasSubstr("the replay " + file + " cannot be played")) << option;
      EXPECT_THAT(r.output, HasSubstr("\"" + option.substr(0, option.find('=')) + "\""))
          << option;
    }
    EXPECT_FALSE(fs::exists(out)) << option;
  }

  // The options that shape the game are taken, and the run replays into its recorded state.
  std::string shaped = body;
  shaped.insert(argsEnd, "\narg --gs-player=Someone%20Else\narg --mute=true");
  Write(file, Sealed(shaped));
  const RunResult r = Rockfall({"--headless", "--replay", file}, 120);
  EXPECT_NE(r.exitCode, 1) << r.output;
  EXPECT_THAT(r.output, Not(HasSubstr("cannot be played"))) << r.output;
}

// Values no recording holds end the run at once, saying what is wrong, instead of running for
// ever or for as long as the file claims.
TEST_F(ForeignReplayTest, DegenerateRecordingsAreRefusedAtOnce) {
  struct Case {
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {Header(0) + "digest 0000000000000000\n", "no frames: a replay holds at least one"},
      {Header(1099511627776) + "r 1099511627776 3d088889\ndigest 0000000000000000\n",
       "without a checkpoint"},
      {Header(1) + "f 7fc00000\ndigest 0000000000000000\n", "frame time out of range"},
      {Header(1) + "f 3d088889\nd 7fc00000 0\ndigest 0000000000000000\n", "bad screen point"},
  };
  const std::string file = Path("degenerate.rfreplay");
  for (const Case& c : cases) {
    Write(file, Sealed(c.body));
    const RunResult r = Rockfall({"--headless", "--replay", file}, 30);
    EXPECT_FALSE(r.timedOut) << c.error;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr(file)) << c.error;
    EXPECT_THAT(r.output, HasSubstr(c.error)) << r.output;
  }
}

// 100 MB of one-byte records (focus activations, as many in each frame as a frame may hold,
// with the checkpoints a recording has): read in memory in proportion to the file, and once
// the first checkpoint shows the run is not the recorded one, the check ends there.
TEST_F(ForeignReplayTest, AHundredMegabytesOfOneByteRecordsTakeMemoryInProportion) {
  constexpr size_t kFileBytes = 100u << 20;
  std::string frame = "f 3d088889\n";
  for (size_t i = 0; i < Replay::kMaxInputsPerFrame; ++i) frame += "a\n";
  std::string body;
  body.reserve(kFileBytes + (1u << 20));
  int64_t frames = 0;
  std::string records;
  records.reserve(kFileBytes + (1u << 20));
  while (records.size() < kFileBytes) {
    records += frame;
    if (++frames % Replay::kCheckpointFrames == 0) records += "c 0000000000000000\n";
  }
  body = Header(frames) + records + "digest 0000000000000000\n";
  records.clear();
  records.shrink_to_fit();
  const std::string file = Path("large.rfreplay");
  Write(file, Sealed(std::move(body)));
  const auto size = static_cast<long>(fs::file_size(file));

  const RunResult r = Rockfall({"--headless", "--replay", file}, 120);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_THAT(r.output, HasSubstr("differs from the recording")) << r.output;
  // The file read whole, its records packed to about its size, and the game itself; a vector
  // of the records alone would take thirty times the file. (Under AddressSanitizer freed
  // buffers wait in its quarantine, 256 MB more: the figure says nothing there.)
  if (!kAddressSanitizer) {
    EXPECT_LT(r.peakRssKb * 1024, 3 * size + (200l << 20)) << "peak " << r.peakRssKb << " kB";
  }
}

}  // namespace
