#include "engine/replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/external_answers.h"
#include "engine/replay_player.h"
#include "engine/replay_recorder.h"
#include "engine/state_digest.h"
#include "engine/ui.h"
#include "engine/version.h"
#include "engine/wall_clock.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

// Drifts every frame by a random step, so any difference in frame times or random draws shows
// in its transform.
class Drifter : public Component {
 public:
  void OnFrame() override { Object().localPosition.x += Time::Delta() * Random::Float(-1, 1); }
};

// A little game: a button (left half of the screen) that jumps the drifter by a random amount
// and stores an external answer in the preferences, and a shortcut key that toggles it.
class ReplayTest : public EngineTest {
 protected:
  void BuildScene() {
    SceneObject& drifter = Make("drifter");
    drifter.AddComponent<Drifter>();
    SceneObject& canvas = Make("canvas");
    canvas.AddComponent<Canvas>();
    SceneObject& jump = canvas.CreateChild("jump");
    jump.AddComponent<UiRect>()->Place({0, 0}, {960, 1080}, {0, 0});
    auto* button = jump.AddComponent<Button>();
    button->targetImage = jump.AddComponent<UiImage>();
    SceneObject* d = &drifter;
    button->AddListener(this, [d] {
      d->localPosition.y += Random::Float(0, 5);
      ++clicks;
      LocalPrefs::SetString("answer", ExternalAnswers::Get("test", [] { return LiveAnswer(); }));
      LocalPrefs::SetString("day", WallClock::LocalDate());
    });
    SceneObject& toggle = canvas.CreateChild("toggle");
    toggle.AddComponent<UiRect>()->Place({1, 1}, {100, 100}, {-100, -100});
    auto* key = toggle.AddComponent<Button>();
    key->shortcut = "T";
    key->AddListener(this, [d] { d->SetActive(!d->IsActiveSelf()); });
  }

  static std::string LiveAnswer() { return "live-" + std::to_string(++liveAnswers); }

  // 120 frames mixing 1/30 and 1/60 s, with taps on and off the button and key presses.
  void PlayScripted() {
    for (int i = 1; i <= 120; ++i) {
      if (i % 17 == 0) UiInput::Tap({200.0f + i, 300});  // on the button
      if (i % 23 == 0) UiInput::Tap({1500, 200});        // beside it
      if (i == 40 || i == 90) UiInput::KeyPressed("t");
      if (i == 70) UiInput::MoveFocus(1, 0);
      Engine::Frame(i % 3 == 0 ? 1.0f / 60 : 1.0f / 30);
    }
  }

  Replay Record() {
    Random::Seed(99);
    BuildScene();
    ReplayRecorder recorder;
    recorder.Start(99, {"--play=true"}, {{"prefs.json", "{}\n"}});
    PlayScripted();
    recorder.Stop();
    return recorder.Snapshot();
  }

  // Fresh engine, same seed and scene, then the recording's frames.
  bool Play(const Replay& replay, std::string& error) {
    Engine::Reset();
    LocalPrefs::DeleteAll();
    Random::Seed(replay.seed);
    clicks = 0;
    BuildScene();
    ReplayPlayer player(replay);
    player.Start();
    while (!player.Finished()) {
      // Live input during a replay is dropped.
      UiInput::Tap({100, 100});
      Engine::Frame(player.NextFrameTime());
    }
    player.Stop();
    return player.Verify(error);
  }

  static inline int clicks = 0;
  static inline int liveAnswers = 0;
};

TEST_F(ReplayTest, APlaybackEndsInTheRecordedStateAndSeesTheRecordedAnswers) {
  const Replay replay = Record();
  const int recordedClicks = clicks;
  const std::string recordedAnswer = LocalPrefs::GetString("answer");
  ASSERT_GT(recordedClicks, 3);
  EXPECT_EQ(replay.FrameCount(), 120);
  EXPECT_EQ(replay.checkpoints.size(), 4u);
  EXPECT_EQ(replay.gameVersion, kGameVersion);
  // Calendar reads are answers too, so a replay sees the recorded day.
  const std::vector<ReplayAnswer> answers = replay.answers.ToVector();
  ASSERT_GE(answers.size(), 2u);
  EXPECT_EQ(answers[1].channel, "date");
  EXPECT_EQ(answers[1].value, LocalPrefs::GetString("day"));

  Replay parsed;
  std::string error;
  ASSERT_TRUE(Replay::Parse(replay.Serialize(), parsed, error)) << error;
  EXPECT_EQ(parsed, replay);

  ASSERT_TRUE(Play(parsed, error)) << error;
  EXPECT_EQ(clicks, recordedClicks);
  // The live source would have answered differently by now.
  EXPECT_EQ(LocalPrefs::GetString("answer"), recordedAnswer);
  EXPECT_EQ(StateDigest::Compute(), replay.finalDigest);
}

TEST_F(ReplayTest, APlaybackThatDriftsIsCaughtAtTheFirstCheckpointAfterIt) {
  Replay replay = Record();
  std::string error;

  // One tap moved off the button (frame 34): the run differs from then on.
  Replay moved = replay;
  moved.inputs.clear();
  for (ReplayInput in : replay.inputs) {
    if (in.frame == 34) in.event.at = {1500, 300};
    moved.inputs.push_back(in);
  }
  EXPECT_FALSE(Play(moved, error));
  EXPECT_THAT(error, HasSubstr("at frame 60"));

  // A different frame time fed by the loop.
  Replay slower = replay;
  slower.frameTimes.front().frameTime = 1.0f / 20;
  EXPECT_FALSE(Play(slower, error));
  EXPECT_THAT(error, HasSubstr("at frame 30"));

  // Another end state.
  Replay other = replay;
  other.finalDigest ^= 1;
  EXPECT_FALSE(Play(other, error));
  EXPECT_THAT(error, HasSubstr("final state digest"));

  // A recorded answer the run never asked for.
  Replay extra = replay;
  extra.answers.push_back({120, "test", "unasked"});
  EXPECT_FALSE(Play(extra, error));
  EXPECT_THAT(error, HasSubstr("external answers"));
}

// Events from outside (a window losing the focus) reach the game between frames; a replay
// brings the recorded ones back between the same frames and keeps the live ones out.
TEST_F(ReplayTest, ExternalEventsComeBackBetweenTheSameFramesAndLiveOnesAreDropped) {
  int pokes = 0;
  SceneObject* drifter = nullptr;
  ExternalAnswers::On("poke", [&] {
    ++pokes;
    if (drifter) drifter->localPosition.y += Random::Float(1, 2);
  });
  Random::Seed(5);
  BuildScene();
  drifter = Scene::FindByName("drifter", false);
  ReplayRecorder recorder;
  recorder.Start(5, {}, {});
  ExternalAnswers::Report("nobody-listens");  // nothing reacts: not recorded either
  ExternalAnswers::Report("poke");            // before the first frame
  for (int i = 1; i <= 45; ++i) {
    Engine::Frame(1.0f / 30);
    if (i == 10 || i == 31) ExternalAnswers::Report("poke");
  }
  ExternalAnswers::Report("poke");  // after the last frame
  recorder.Stop();
  const Replay replay = recorder.Snapshot();
  ASSERT_EQ(pokes, 4);
  const std::vector<ReplayEvent> expected = {{0, "poke"}, {10, "poke"}, {31, "poke"}, {45, "poke"}};
  EXPECT_EQ(replay.events.ToVector(), expected);

  Replay parsed;
  std::string error;
  ASSERT_TRUE(Replay::Parse(replay.Serialize(), parsed, error)) << error;
  Engine::Reset();
  Random::Seed(5);
  BuildScene();
  drifter = Scene::FindByName("drifter", false);
  pokes = 0;
  ReplayPlayer player(parsed);
  player.Start();
  while (!player.Finished()) {
    ExternalAnswers::Report("poke");  // live: dropped
    Engine::Frame(player.NextFrameTime());
  }
  player.DeliverEvents();
  player.Stop();
  EXPECT_TRUE(player.Verify(error)) << error;
  EXPECT_EQ(pokes, 4);

  // A recorded event nothing reacts to any more is a divergence.
  ExternalAnswers::On("poke", nullptr);
  Engine::Reset();
  Random::Seed(5);
  BuildScene();
  ReplayPlayer orphan(parsed);
  orphan.Start();
  while (!orphan.Finished()) Engine::Frame(orphan.NextFrameTime());
  orphan.DeliverEvents();
  orphan.Stop();
  EXPECT_FALSE(orphan.Verify(error));
  EXPECT_THAT(error, HasSubstr("\"poke\""));
}

// A long session stays within what a file may hold: the recorder stops once near its limit,
// saying so once, and what it kept still replays into the state it stopped in.
TEST_F(ReplayTest, TheRecordingStopsNearItsSizeLimitAndWhatItKeptReplays) {
  constexpr size_t kLimit = 10000;
  Random::Seed(99);
  BuildScene();
  LogCapture log;
  ReplayRecorder recorder;
  recorder.Start(99, {"--play=true"}, {{"prefs.json", "{}\n"}}, 0, kLimit);
  for (int i = 1; i <= 2000; ++i) {
    // Frame times that change every frame and input in every other one: the worst case.
    if (i % 2 == 0) UiInput::Tap({200.0f + static_cast<float>(i % 500), 300});
    Engine::Frame(i % 3 == 0 ? 1.0f / 60 : 1.0f / 30);
    recorder.AfterFrame();
  }
  EXPECT_TRUE(recorder.Full());
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_TRUE(recorder.Usable());
  EXPECT_EQ(log.CountAt(LogLevel::Warning), 1);
  const Replay replay = recorder.Snapshot();
  EXPECT_GT(replay.FrameCount(), 30);
  EXPECT_LT(replay.FrameCount(), 2000);
  const std::string text = replay.Serialize();
  EXPECT_LE(text.size(), kLimit);
  EXPECT_LE(text.size(), recorder.FileBytesBound() + 200);
  std::string error;
  ASSERT_TRUE(Play(replay, error)) << error;
}

// --- the file

// A text with a correct checksum line appended.
std::string Sealed(std::string body) {
  char sum[40];
  std::snprintf(sum, sizeof sum, "checksum %016llx\n",
                static_cast<unsigned long long>(StateDigest::Fnv1a(body)));
  return body + sum;
}

std::string Header(const char* game = kGameVersion, int version = Replay::kFormatVersion) {
  return "rockfall-replay " + std::to_string(version) + "\ngame " + game +
         "\nseed 5\nfps 30\nassets 0000000000000000\n";
}

TEST_F(ReplayTest, TheFileRoundTripsEveryRecordKind) {
  Replay r;
  r.gameVersion = kGameVersion;
  r.seed = 18446744073709551615ull;
  r.targetFps = 60;
  r.assetsDigest = 0x1122334455667788ull;
  r.args = {"--play=true", "--name=with space%", ""};
  r.startFiles = {{"prefs.json", std::string("{\"a\":1}\n\0\xff", 11)},
                  {"empty", ""},
                  {"game_service/player.json", "{}"}};
  for (float dt : {1.0f / 30, 1.0f / 30, 1.0f / 30, -0.0f, 1.0f / 60, 1.0f / 60, 1.0f / 60,
                   1.0f / 60, 1.0f / 60})
    r.AddFrame(dt);
  using Kind = UiInputEvent::Kind;
  r.inputs = {{2, {Kind::PointerDown, {1.5f, -0.0f}, ""}},
              {2, {Kind::PointerUp, {Replay::kMaxScreenCoordinate, 3}, ""}},
              {5, {Kind::Key, {}, "Esc"}},
              {5, {Kind::Key, {}, "a b\n"}},
              {6, {Kind::MoveFocus, {-1, 1}, ""}},
              {6, {Kind::ActivateFocus, {}, ""}}};
  r.runStart = 4;
  r.bestSeconds = 41.25f;
  r.bestAt = 1766568600;
  r.answers = {{0, "date", "2024-06-01"}, {3, "clock", ""}, {6, "x y", "1 2"}};
  r.events = {{0, "focus-lost"}, {4, "focus-gained"}, {9, "after the last"}};
  r.checkpoints = {{3, 0x0123456789abcdefull}, {6, 42}};
  r.finalDigest = 0xfedcba9876543210ull;
  const std::string text = r.Serialize();
  EXPECT_THAT(text, HasSubstr("\nr 2 3c888889\nf 3c888889\ne after%20the%20last\ndigest"));
  EXPECT_THAT(text, HasSubstr("\nassets 1122334455667788\nstart 4\nbest 42250000 1766568600\n"));
  Replay back;
  std::string error;
  ASSERT_TRUE(Replay::Parse(text, back, error)) << error;
  EXPECT_EQ(back, r);

  const std::string path = testing::TempDir() + "/roundtrip.rfreplay";
  ASSERT_TRUE(r.Save(path, error)) << error;
  Replay loaded;
  ASSERT_TRUE(Replay::Load(path, loaded, error)) << error;
  EXPECT_EQ(loaded, r);
  std::filesystem::remove(path);
}

TEST_F(ReplayTest, ABadFileIsRefusedSayingWhatIsWrong) {
  Replay good;
  good.gameVersion = kGameVersion;
  good.AddFrame(1.0f / 30);
  good.inputs = {{1, {UiInputEvent::Kind::Key, {}, "P"}}};
  const std::string text = good.Serialize();
  std::string flipped = text;
  flipped[flipped.find("k P") + 2] = 'Q';
  Replay older = good;
  older.gameVersion = "0.0.9";

  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "empty file"},
      {"{\"not\": \"a replay\"}\n", "not a Rockfall replay"},
      {"rockfall-replay 6\ngame x\n", "format version 6, and this build reads versions 4 to 5"},
      // Made under the older frame order (input after the physics steps): another run here.
      {Sealed(Header(kGameVersion, 2) + "frames 0\ndigest 0000000000000000\n"),
       "format version 2, recorded before input came ahead of the physics steps"},
      // Made with single-precision sines: rotations a bit off at some angles, another run.
      {Sealed(Header(kGameVersion, 3) + "frames 0\ndigest 0000000000000000\n"),
       "format version 3, recorded when rotations took their sines in single precision"},
      {"rockfall-replay 1\ngame 0.1.0\n", "this build reads versions 4 to 5 (record it again)"},
      {text.substr(0, text.size() - 1), "truncated"},
      {text.substr(0, text.size() / 2), "truncated"},
      {text.substr(0, text.find("digest")), "truncated"},
      {flipped, "damaged"},
      {older.Serialize(), "recorded by Rockfall 0.0.9, and this is Rockfall"},
      {Sealed(Header() + "frames 2\nf 3d088889\ndigest 0000000000000000\n"),
       "declares 2 frames but 1 follow"},
      {Sealed(Header() + "frames 1\nd 0 0\n"), "\"d\" before the first frame"},
      {Sealed(Header() + "frames 1\nf 3d088889\nz\ndigest 0000000000000000\n"),
       "line 8: unknown record"},
      {Sealed(Header() + "frames 1\nf 3d08\ndigest 0000000000000000\n"), "bad frame time"},
      {Sealed(Header() + "frames 1\nf 3d088889\n"), "no \"digest\" line"},
      {Sealed(Header() + "file ../x 00\nframes 0\ndigest 0000000000000000\n"), "bad file name"},
      {Sealed(Header() + "file /x 00\nframes 0\ndigest 0000000000000000\n"), "bad file name"},
      {Sealed(Header() + "file a/b/c 00\nframes 0\ndigest 0000000000000000\n"), "bad file name"},
      {Sealed(Header() + "file a/.. 00\nframes 0\ndigest 0000000000000000\n"), "bad file name"},
      {Sealed("rockfall-replay 4\nseed 5\ngame 0.1.0\n"), "out of place"},
      {Sealed("rockfall-replay 4\ngame 0.1.0\nseed 5\nfps 30\nframes 0\n"), "out of place"},
      {Sealed(Header() + "frames 1\nf 3d088889\nk %4\ndigest 0000000000000000\n"), "bad key text"},
      {Sealed(Header() + "start 3\nframes 2\nr 2 3d088889\ndigest 0000000000000000\n"),
       "start frame 3 is past the 2 frames"},
      {Sealed(Header() + "start 0\nframes 0\ndigest 0000000000000000\n"), "bad start frame"},
      {Sealed(Header() + "arg x\nstart 1\nframes 0\ndigest 0000000000000000\n"), "out of place"},
      {Sealed(Header() + "best 7fc00000 5\nframes 0\ndigest 0000000000000000\n"), "bad best time"},
      {Sealed(Header() + "best 42250000\nframes 0\ndigest 0000000000000000\n"), "best"},
      {Sealed(Header() + "frames 1\nf 3d088889\ne %\ndigest 0000000000000000\n"), "bad event name"},
  };
  for (const Case& c : cases) {
    Replay out = good;
    std::string error;
    EXPECT_FALSE(Replay::Parse(c.text, out, error)) << c.error;
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_EQ(out, good) << "a refused file must leave the output alone";
  }
}

// A load's length moves every later frame of a session: each file plays with the one its
// format's sessions had, and keeps its format when written again.
TEST_F(ReplayTest, EachFormatPlaysItsScenesLoadsInTheFramesItWasRecordedWith) {
  Scenes::Register("from", 20, [](Scene& s) { s.CreateObject("in-from"); });
  Scenes::Register("to", 21, [](Scene& s) { s.CreateObject("in-to"); });
  struct Case {
    int version;
    int frames;  // from the one asking for the load to the one at whose end it switches
  };
  for (const Case c : {Case{4, 4}, Case{5, 1}}) {
    SCOPED_TRACE(c.version);
    std::string error;
    Replay read;
    ASSERT_TRUE(Replay::Parse(Sealed(Header(kGameVersion, c.version) +
                                     "frames 8\nr 8 3d088889\ndigest 0000000000000000\n"),
                              read, error))
        << error;
    EXPECT_EQ(read.formatVersion, c.version);
    EXPECT_EQ(read.Serialize().rfind("rockfall-replay " + std::to_string(c.version) + "\n", 0),
              0u);

    ASSERT_TRUE(Scenes::Load("from"));
    ReplayPlayer player(read);
    player.Start();
    Scenes::LoadInBackground("to");
    int frames = 0;
    while (Engine::ActiveScene().Name() == "from" && frames < 10) {
      Engine::Frame(player.NextFrameTime());
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    player.Stop();
    EXPECT_EQ(Scenes::LoadFrames(), Scenes::kDefaultLoadFrames) << "live loads as before";
  }

  Replay unreadable;
  unreadable.AddFrame(1.0f / 30);
  unreadable.formatVersion = 3;
  std::string error;
  EXPECT_FALSE(unreadable.Save(testing::TempDir() + "/format3.rfreplay", error));
  EXPECT_THAT(error, HasSubstr("format version 3"));
}

// The checksum only tells damage: a file made by hand, sealed with a correct one, is refused
// for any value no recording holds, before anything is kept of it.
TEST_F(ReplayTest, ValuesNoRecordingHoldsAreRefusedWhateverTheChecksum) {
  const auto framed = [](const std::string& frames, const std::string& records = "") {
    return Sealed(Header() + "frames " + frames + "\n" + records + "digest 0000000000000000\n");
  };
  const auto repeated = [](const std::string& line, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += line;
    return out;
  };
  std::string manyFiles;
  for (size_t i = 0; i <= Replay::kMaxStartFiles; ++i) manyFiles += "file f" + std::to_string(i) + " -\n";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      // A loop would run a replay of no frames for ever.
      {framed("0"), "no frames"},
      {framed("1", "f 7fc00000\n"), "frame time out of range"},  // NaN
      {framed("1", "f bf800000\n"), "frame time out of range"},  // -1 s
      {framed("1", "f 3f800000\n"), "frame time out of range"},  // 1 s, beyond the engine's cap
      {framed("1", "f 3d088889\nd 7f800000 0\n"), "bad screen point"},  // infinity
      {framed("1", "f 3d088889\nu 0 49f42410\n"), "bad screen point"},  // 2e6
      // Every stretch of frames is checked: a file cannot claim more frames than it pays for.
      {framed("31", "r 31 3d088889\n"), "more than 30 frames in a row without a checkpoint"},
      {framed("61", "r 30 3d088889\nc 0000000000000000\nr 31 3d088889\n"),
       "without a checkpoint"},
      {framed("1099511627776", "r 1099511627776 3d088889\n"), "without a checkpoint"},
      {framed("1", "f 3d088889\n" + repeated("a\n", Replay::kMaxInputsPerFrame + 1)),
       "more than 1024 input events in one frame"},
      {framed("1", "f 3d088889\n" + repeated("e x\n", Replay::kMaxEventsPerFrame + 1)),
       "external events between two frames"},
      {Sealed(Header() + manyFiles + "frames 1\nf 3d088889\ndigest 0000000000000000\n"),
       "more than 256 data files"},
      {Sealed(Header() + "file big " + std::string(2 * Replay::kMaxStartFileBytes + 2, '0') +
              "\nframes 1\nf 3d088889\ndigest 0000000000000000\n"),
       "data file \"big\" larger than"},
      {Sealed(Header() + repeated("arg --play\n", Replay::kMaxArgs + 1) +
              "frames 1\nf 3d088889\ndigest 0000000000000000\n"),
       "more than 256 arguments"},
      {Sealed(Header() + "arg --gs-player=" + std::string(Replay::kMaxArgBytes, 'x') +
              "\nframes 1\nf 3d088889\ndigest 0000000000000000\n"),
       "argument too long"},
  };
  Replay good;
  good.gameVersion = kGameVersion;
  good.AddFrame(1.0f / 30);
  for (const Case& c : cases) {
    Replay out = good;
    std::string error;
    EXPECT_FALSE(Replay::Parse(c.text, out, error)) << c.error;
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_EQ(out, good) << "a refused file must leave the output alone";
  }
}

// Recorded answers are read as values of their own kind: a calendar answer out of range is no
// time at all, never a field that formatting would index or overflow with.
TEST_F(ReplayTest, ACalendarAnswerOutOfRangeReadsAsNoTime) {
  for (const char* answer : {"2147483647 0 1 0 0 0 0 0 0", "124 12 1 0 0 0 0 0 0",
                             "124 0 0 0 0 0 0 0 0", "124 0 1 24 0 0 0 0 0", "124 0 1 0 0 0 7 0 0",
                             "124 0 1 0 0 0 0 366 0", "not a time"}) {
    Replay r;
    r.AddFrame(1.0f / 30);
    r.answers = {{0, "localtime", answer}};
    ReplayPlayer player(r);
    player.Start();
    const std::tm t = WallClock::LocalTime();
    player.Stop();
    EXPECT_EQ(t.tm_year, 0) << answer;
    EXPECT_EQ(t.tm_mday, 0) << answer;
  }
  Replay r;
  r.AddFrame(1.0f / 30);
  r.answers = {{0, "localtime", "124 5 30 23 59 60 0 181 1"}};
  ReplayPlayer player(r);
  player.Start();
  const std::tm t = WallClock::LocalTime();
  player.Stop();
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_sec, 60);  // a leap second is a time
}

TEST_F(ReplayTest, LoadNamesTheFile) {
  const std::string dir = testing::TempDir();
  std::string error;
  Replay r;
  EXPECT_FALSE(Replay::Load(dir + "/missing.rfreplay", r, error));
  EXPECT_THAT(error, HasSubstr(dir + "/missing.rfreplay"));
  const std::string bad = dir + "/bad.rfreplay";
  std::ofstream(bad) << "rockfall-replay 4\ngame 0.1.0\n";
  EXPECT_FALSE(Replay::Load(bad, r, error));
  EXPECT_THAT(error, HasSubstr(bad));
  EXPECT_THAT(error, HasSubstr("truncated"));
  std::filesystem::remove(bad);
}

TEST_F(ReplayTest, TheDataFilesAreReadSortedWithoutHiddenOrExcludedOnes) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / ("replay-data-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "prefs.json") << "{}";
  std::ofstream(dir / "consent.json") << "yes";
  std::ofstream(dir / ".prefs.json.tmp-1") << "half";
  std::ofstream(dir / "run.rfreplay") << "old";
  std::ofstream(dir / "best-run.rfreplay") << "a recording is never a run's start";
  std::ofstream(dir / "sub" / "player.json") << "me";
  std::ofstream(dir / "sub" / ".player.json.tmp") << "half";
  fs::create_directories(dir / "screenshots");
  std::ofstream(dir / "screenshots" / "shot.png") << "png";
  const auto files =
      ReplayRecorder::ReadDataFiles(dir.string(), (dir / "run.rfreplay").string(), {"sub"});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], (ReplayFile{"consent.json", "yes"}));
  EXPECT_EQ(files[1], (ReplayFile{"prefs.json", "{}"}));
  EXPECT_EQ(files[2], (ReplayFile{"sub/player.json", "me"}));
  EXPECT_TRUE(ReplayRecorder::ReadDataFiles((dir / "none").string()).empty());
  fs::remove_all(dir);
}

}  // namespace
