/*
 * Checks the sound model without listening to anything: a channel's calls create voices, frames
 * advance them, and the tests read the live voices and the record of started ones. A channel has
 * one main voice, which Play restarts and which follows volume, pitch and loop as they change, and
 * any number of one-shots, whose gain is fixed when they start. The clips are silent buffers of
 * known length, so positions and endings follow from the number of frames, 1/60 s each by default.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

// Runs a callback in its frame step, so sounds start the way game code starts them.
class FrameHook : public Component {
 public:
  std::function<void()> fn;
  void OnFrame() override {
    // The callback is taken out of `fn` before it runs, so it fires once however many frames
    // follow.
    if (fn) std::exchange(fn, nullptr)();
  }
};

const SoundClip* MakeClip(const char* name, float seconds) {
  SoundClip c;
  c.name = name;
  // At 1000 samples a second a clip of 0.5 s has 500 samples, which makes Length() come out exact.
  c.sampleRate = 1000;
  c.samples.assign(static_cast<size_t>(seconds * 1000), 0.0f);
  return SoundClips::Add(std::move(c));
}

class AudioTest : public EngineTest {
 protected:
  // Registered while the fixture is constructed, which is before SetUp runs.
  const SoundClip* half = MakeClip("test.half", 0.5f);
  const SoundClip* longClip = MakeClip("test.long", 10.0f);
  SceneObject* object = nullptr;
  AudioChannel* channel = nullptr;

  void SetUp() override {
    EngineTest::SetUp();
    object = &Make("speaker");
    channel = object->AddComponent<AudioChannel>();
  }
  // Gives the first voice playing the clip, or null; a test that plays one clip on both the main
  // voice and a one-shot cannot tell them apart with it.
  static const Voice* VoiceOf(const SoundClip* clip) {
    for (const Voice& v : Audio::Voices())
      if (v.clip == clip) return &v;
    return nullptr;
  }
};

TEST_F(AudioTest, ClipsAreFoundByNameAndReplacedWithoutInvalidatingOldPointers) {
  EXPECT_EQ(SoundClips::Find("test.half"), half);
  EXPECT_FLOAT_EQ(half->Length(), 0.5f);
  const SoundClip* replaced = MakeClip("test.half", 2.0f);
  EXPECT_EQ(SoundClips::Find("test.half"), replaced);
  EXPECT_FLOAT_EQ(half->Length(), 0.5f) << "the earlier clip is untouched";
  EXPECT_EQ(SoundClips::Find("test.none"), nullptr);
  // Two samples at a rate of zero: the length must be 0 rather than the result of a division by
  // zero.
  SoundClip bad{"bad", {0, 0}, 0};
  EXPECT_EQ(bad.Length(), 0.0f);
}

TEST_F(AudioTest, TwoOneShotsInOneFrameBothSoundAtVolumeTimesScale) {
  channel->volume = 0.8f;
  auto* hook = object->AddComponent<FrameHook>();
  hook->fn = [&] {
    channel->PlayOverlapping(half, 0.5f);
    channel->PlayOverlapping(half, 1.0f);
  };
  // The second frame shows that the hook does not fire again: two starts are still all there is.
  Frames(2);
  const auto& started = Audio::Started();
  ASSERT_EQ(started.size(), 2u);
  for (const StartedVoice& s : started) {
    EXPECT_EQ(s.channelObject, "speaker");
    EXPECT_EQ(s.clip, "test.half");
    EXPECT_TRUE(s.oneShot);
    EXPECT_FALSE(s.loop);
    EXPECT_EQ(s.frame, 1);
  }
  // Gain is channel volume times the call's scale: 0.8 * 0.5 = 0.4 and 0.8 * 1.0 = 0.8.
  EXPECT_FLOAT_EQ(started[0].gain, 0.4f);
  EXPECT_FLOAT_EQ(started[1].gain, 0.8f);
  ASSERT_EQ(Audio::Voices().size(), 2u);
  EXPECT_NE(Audio::Voices()[0].id, Audio::Voices()[1].id);
  EXPECT_FALSE(channel->IsPlaying()) << "one-shots are not the main voice";

  // A null clip is ignored and leaves no start record.
  channel->PlayOverlapping(nullptr);
  EXPECT_EQ(Audio::Started().size(), 2u);
  Audio::ClearStarted();
  EXPECT_TRUE(Audio::Started().empty());
}

TEST_F(AudioTest, PlayRestartsTheMainVoiceFromItsBeginning) {
  channel->clip = longClip;
  auto* hook = object->AddComponent<FrameHook>();
  hook->fn = [&] { channel->Play(); };
  Frames(1);
  ASSERT_TRUE(channel->IsPlaying());
  EXPECT_EQ(channel->PlaybackTime(), 0.0f) << "the device starts it at the end of this frame";
  // 30 frames of 1/60 s move the voice on by 0.5 s.
  Frames(30);
  EXPECT_NEAR(channel->PlaybackTime(), 0.5f, 1e-4f);
  channel->PlayOverlapping(half);
  // The id is copied out before Play replaces the voice, so that the two can be compared.
  const uint64_t firstId = VoiceOf(longClip)->id;

  channel->Play();
  EXPECT_EQ(channel->PlaybackTime(), 0.0f);
  EXPECT_NE(VoiceOf(longClip)->id, firstId) << "a device sees a new voice";
  EXPECT_NE(VoiceOf(half), nullptr) << "the one-shot plays on";
  EXPECT_EQ(Audio::Voices().size(), 2u);
  // Three starts in order: the first Play, the one-shot, the second Play; index 2 is therefore the
  // main voice.
  ASSERT_EQ(Audio::Started().size(), 3u);
  EXPECT_FALSE(Audio::Started()[2].oneShot);
}

TEST_F(AudioTest, PauseAndResumeKeepThePosition) {
  channel->clip = longClip;
  channel->Play();
  channel->PlayOverlapping(longClip);
  Frames(12);
  channel->Pause();
  EXPECT_TRUE(channel->IsPaused());
  EXPECT_FALSE(channel->IsPlaying());
  const float at = channel->PlaybackTime();
  Frames(30);
  EXPECT_EQ(channel->PlaybackTime(), at);
  for (const Voice& v : Audio::Voices()) EXPECT_TRUE(v.paused);
  channel->Resume();
  EXPECT_TRUE(channel->IsPlaying());
  // Six frames add 6/60 = 0.1 s to the position held during the pause.
  Frames(6);
  EXPECT_NEAR(channel->PlaybackTime(), at + 0.1f, 1e-4f);
}

TEST_F(AudioTest, VoicesAdvanceInUnscaledTimeWhileTheGameIsPaused) {
  channel->clip = longClip;
  channel->Play();
  // Scale 0 stops game time, yet the voice still advances 30/60 = 0.5 s.
  Time::SetScale(0);
  Frames(30);
  EXPECT_NEAR(channel->PlaybackTime(), 0.5f, 1e-4f);
}

TEST_F(AudioTest, VoicesEndAtTheirClipsEndSpedUpByPitch) {
  struct Case {
    float pitch;
    int frames;  // 1/60 s frames until the 0.5 s clip is done
  };
  for (const Case c : {Case{1, 30}, Case{2, 15}, Case{0.5f, 60}}) {
    SCOPED_TRACE(c.pitch);
    // Clears the previous case's voices and objects, so the channel has to be made again.
    Engine::Reset();
    channel = Make("speaker").AddComponent<AudioChannel>();
    channel->pitch = c.pitch;
    channel->clip = half;
    channel->Play();
    channel->PlayOverlapping(half);
    // One frame short of the end both voices must still be there. At pitch 2 the 0.5 s clip lasts
    // 0.25 s, or 15 frames, so this checks after 14 and again after 15.
    Frames(c.frames - 1);
    EXPECT_EQ(Audio::Voices().size(), 2u);
    Frames(1);
    EXPECT_TRUE(Audio::Voices().empty());
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_EQ(channel->PlaybackTime(), 0.0f);
  }
}

TEST_F(AudioTest, ALoopingMainVoiceWrapsAndAOneShotNeverLoops) {
  channel->clip = half;
  channel->loop = true;
  channel->Play();
  channel->PlayOverlapping(half);
  Frames(40);
  EXPECT_TRUE(channel->IsPlaying());
  // 40/60 = 0.667 s, less one whole pass of 0.5 s, leaves 0.167 s; the one-shot ended at 0.5 s.
  EXPECT_NEAR(channel->PlaybackTime(), 40.0f / 60 - 0.5f, 1e-4f);
  ASSERT_EQ(Audio::Voices().size(), 1u);
  channel->loop = false;
  // From 0.167 s another 25/60 = 0.417 s passes the end at 0.5 s, and with loop now off the voice
  // stops there.
  Frames(25);
  EXPECT_FALSE(channel->IsPlaying()) << "loop is read live";
}

TEST_F(AudioTest, MainVoiceFollowsVolumeAndPitchLiveAndOneShotsKeepTheirGain) {
  channel->clip = longClip;
  channel->volume = 0.5f;
  channel->Play();
  channel->PlayOverlapping(longClip, 0.5f);
  Frames(1);
  channel->volume = 0.2f;
  channel->pitch = 1.5f;
  Frames(1);
  const auto& voices = Audio::Voices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_FALSE(voices[0].oneShot);
  EXPECT_FLOAT_EQ(voices[0].gain, 0.2f);
  EXPECT_FLOAT_EQ(voices[0].pitch, 1.5f);
  EXPECT_TRUE(voices[1].oneShot);
  // The one-shot keeps 0.5 * 0.5 = 0.25 from its start, although the channel's volume is now 0.2.
  EXPECT_FLOAT_EQ(voices[1].gain, 0.25f);

  channel->volume = 3;  // out of range
  // Gain is capped at 1, and the change shows without another frame.
  EXPECT_FLOAT_EQ(Audio::Voices()[0].gain, 1.0f);
}

TEST_F(AudioTest, SwitchingTheObjectOffStopsItsVoicesAndOnAgainRestartsPlayOnEnable) {
  channel->clip = longClip;
  channel->playOnEnable = true;
  channel->Play();
  channel->PlayOverlapping(half);
  object->SetActive(false);
  EXPECT_TRUE(Audio::Voices().empty());
  EXPECT_FALSE(channel->IsPlaying());

  LogCapture log;
  channel->Play();
  channel->PlayOverlapping(half);
  EXPECT_TRUE(Audio::Voices().empty()) << "an inactive channel does not play";
  // One warning for each refused call, Play and PlayOverlapping.
  EXPECT_EQ(log.CountAt(LogLevel::Warning), 2);

  Audio::ClearStarted();
  object->SetActive(true);
  EXPECT_TRUE(channel->IsPlaying());
  // Enabling starts the main voice alone; the one-shot that was cut off does not come back.
  EXPECT_EQ(Audio::Started().size(), 1u);

  Destroy(*object);
  Frames(1);
  EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(AudioTest, TheStartRecordIsBoundedAndKeepsTheNewest) {
  // Ten starts past the cap, with the long clip used for the very last one, so that the newest
  // record can be told from the rest.
  for (size_t i = 0; i < Audio::kStartedCap + 10; ++i)
    channel->PlayOverlapping(i + 1 == Audio::kStartedCap + 10 ? longClip : half);
  EXPECT_LE(Audio::Started().size(), Audio::kStartedCap);
  EXPECT_EQ(Audio::Started().back().clip, "test.long");
}

}  // namespace
