// The OpenAL device mirrors the engine's voices through OpenAL Soft's null output (no sound
// card needed), and a machine without any device runs silent with one warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/audio.h"
#include "engine/core.h"
#include "platform/openal/openal_device.h"
#include "tests/support/engine_fixture.h"

namespace {

// OpenAL Soft reads its driver list once, at its first call in the process.
const bool kNullDriver = [] {
  setenv("ALSOFT_DRIVERS", "null", 1);
  return true;
}();

const SoundClip* Tone(const char* name, float seconds) {
  SoundClip c;
  c.name = name;
  c.sampleRate = 22050;
  c.samples.resize(static_cast<size_t>(seconds * c.sampleRate));
  for (size_t i = 0; i < c.samples.size(); ++i) c.samples[i] = (i / 20 % 2) ? 0.3f : -0.3f;
  return SoundClips::Add(std::move(c));
}

class AudioDeviceTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(kNullDriver);
    Audio::SetMasterMute(false);
    if (!device.Open()) GTEST_SKIP() << "OpenAL Soft's null output is not available";
    SceneObject& o = Make("Speaker");
    channel = o.AddComponent<AudioChannel>();
    Frames(1);
  }
  void TearDown() override {
    device.Close();
    Audio::SetMasterMute(false);
    EngineTest::TearDown();
  }
  // One frame of the game, then the device's mirror, as the desktop loop runs them.
  void Step() {
    Frames(1);
    device.Update();
  }
  uint64_t MainVoice() const {
    for (const Voice& v : Audio::Voices())
      if (v.channel == channel && !v.oneShot) return v.id;
    return 0;
  }

  OpenAlDevice device;
  AudioChannel* channel = nullptr;
};

TEST_F(AudioDeviceTest, StartPausePitchAndStopReachOpenAl) {
  channel->clip = Tone("loop", 1.0f);
  channel->loop = true;
  channel->volume = 0.6f;
  channel->pitch = 1.5f;
  channel->Play();
  Step();
  OpenAlDevice::SourceState s;
  ASSERT_TRUE(device.Inspect(MainVoice(), s));
  EXPECT_TRUE(s.playing);
  EXPECT_TRUE(s.looping);
  EXPECT_FLOAT_EQ(s.gain, 0.6f);
  EXPECT_FLOAT_EQ(s.pitch, 1.5f);

  channel->Pause();
  Step();
  ASSERT_TRUE(device.Inspect(MainVoice(), s));
  EXPECT_TRUE(s.paused);
  EXPECT_FALSE(s.playing);

  channel->Resume();
  channel->pitch = 2;  // the boost raises the footsteps
  channel->volume = 0.25f;
  Step();
  ASSERT_TRUE(device.Inspect(MainVoice(), s));
  EXPECT_TRUE(s.playing);
  EXPECT_FLOAT_EQ(s.pitch, 2.0f);
  EXPECT_FLOAT_EQ(s.gain, 0.25f);

  channel->Stop();
  Step();
  EXPECT_EQ(device.SourceCount(), 0u);
  EXPECT_EQ(device.ErrorCount(), 0);
}

TEST_F(AudioDeviceTest, OneShotsOverlapAndShareTheClipsBuffer) {
  const SoundClip* hit = Tone("hit", 0.5f);
  channel->PlayOverlapping(hit, 0.5f);
  channel->PlayOverlapping(hit, 1.0f);
  Step();
  EXPECT_EQ(device.SourceCount(), 2u);
  EXPECT_EQ(device.BufferCount(), 1u);
  std::vector<float> gains;
  for (const Voice& v : Audio::Voices()) {
    OpenAlDevice::SourceState s;
    ASSERT_TRUE(device.Inspect(v.id, s));
    EXPECT_TRUE(s.playing);
    gains.push_back(s.gain);
  }
  EXPECT_EQ(gains, (std::vector<float>{0.5f, 1.0f}));
  // A voice the model ends frees its source for the next one.
  channel->Stop();
  Step();
  EXPECT_EQ(device.SourceCount(), 0u);
  EXPECT_EQ(device.ErrorCount(), 0);
}

TEST_F(AudioDeviceTest, MasterMuteAndBackgroundMusicMute) {
  channel->clip = Tone("music", 2.0f);
  channel->loop = true;
  channel->volume = 0.5f;
  channel->Play();
  channel->music = true;
  Step();
  EXPECT_FLOAT_EQ(device.ListenerGain(), 1.0f);

  device.SetMusicMuted(true);
  OpenAlDevice::SourceState s;
  ASSERT_TRUE(device.Inspect(MainVoice(), s));
  EXPECT_FLOAT_EQ(s.gain, 0.0f);  // silent at once, and still playing: it resumes in place
  EXPECT_TRUE(s.playing);
  Step();
  ASSERT_TRUE(device.Inspect(MainVoice(), s));
  EXPECT_FLOAT_EQ(s.gain, 0.0f);
  device.SetMusicMuted(false);
  ASSERT_TRUE(device.Inspect(MainVoice(), s));
  EXPECT_FLOAT_EQ(s.gain, 0.5f);

  Audio::SetMasterMute(true);
  Step();
  EXPECT_FLOAT_EQ(device.ListenerGain(), 0.0f);
  EXPECT_EQ(device.ErrorCount(), 0);
}

TEST(AudioNoDeviceTest, RunsSilentWithOneWarning) {
  ASSERT_TRUE(kNullDriver);
  LogCapture log;
  OpenAlDevice device;
  EXPECT_FALSE(device.Open("no such sound device"));
  EXPECT_FALSE(device.IsOpen());
  const auto warnings = [&log] {
    int n = 0;
    for (const auto& line : log.Lines())
      if (line.level == LogLevel::Warning) ++n;
    return n;
  };
  EXPECT_EQ(warnings(), 1);

  // The game plays on; the silent device ignores the voices.
  Engine::Reset();
  SceneObject& o = Engine::ActiveScene().CreateObject("Speaker");
  auto* channel = o.AddComponent<AudioChannel>();
  Engine::RunFrames(1, 1.0f / 60);
  channel->clip = Tone("silent", 0.5f);
  channel->Play();
  for (int i = 0; i < 10; ++i) {
    Engine::Frame(1.0f / 60);
    device.Update();
  }
  EXPECT_EQ(device.SourceCount(), 0u);
  EXPECT_EQ(warnings(), 1);
  Engine::Reset();
}

}  // namespace
