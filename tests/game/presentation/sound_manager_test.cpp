/*
 * Checks the sound code from the manager down to the clip data. SoundManager tests read the log of
 * started voices and the state of the music channel after static calls, game events or cues. The
 * content tests then look at the clips registered for the game, with and without samples. The last
 * group writes small sounds.json files and checks which clips and roles result and what is logged
 * for bad entries.
 */
#include "game/presentation/sound_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/world.h"
#include "game/core/cues.h"
#include "tests/support/engine_fixture.h"

namespace {

// Returns the clip already registered under a name, so repeated calls give the same pointer and
// tests can compare clips by address.
const SoundClip* TestClip(const std::string& name) {
  if (const SoundClip* c = SoundClips::Find(name)) return c;
  SoundClip c;
  c.name = name;
  c.sampleRate = 100;
  // 200 samples at a rate of 100 a second; longer than the half second of frames that the music
  // tests run, so the playback time does not wrap there.
  c.samples.assign(200, 0.1f);  // two seconds
  return SoundClips::Add(std::move(c));
}

class SoundManagerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The start log is shared through Audio, so it is emptied before the manager's first frame;
    // the first test then sees the menu music alone.
    Audio::ClearStarted();
    sm_ = Make("SoundManager").AddComponent<SoundManager>();
    sm_->musicsMenu = TestClip("menu");
    sm_->musicMenuVolume = 0.3f;
    sm_->musicsGame = TestClip("game");
    // Unlike the menu volume, so a test can tell which of the two was applied.
    sm_->musicsGameVolume = 0.6f;
    sm_->soundPause = TestClip("pause");
    sm_->soundGameover = TestClip("gameover");
    sm_->soundNextWave = TestClip("nextwave");
    sm_->soundClick = TestClip("click");
    Frames(1);  // first enabled: the menu music starts
  }
  // The voices started since the last clear, as "clip@gain".
  static std::vector<std::string> Started(bool oneShots) {
    // The gain is cut to four characters, not rounded: 0.125 becomes "0.12". Expected strings must
    // be written the same way.
    std::vector<std::string> out;
    for (const StartedVoice& v : Audio::Started())
      if (v.oneShot == oneShots) out.push_back(v.clip + "@" + std::to_string(v.gain).substr(0, 4));
    return out;
  }
  SoundManager* sm_ = nullptr;
};

TEST_F(SoundManagerTest, StartsTheMenuMusicLoopingOnItsOwnChannel) {
  EXPECT_EQ(SoundManager::Instance, sm_);
  EXPECT_EQ(Started(false), std::vector<std::string>{"menu@0.30"});
  // Music is looked for among the voices that are not one-shots and is controlled through
  // musicAudio, apart from the effects.
  EXPECT_TRUE(sm_->musicAudio->loop);
  EXPECT_TRUE(sm_->musicAudio->IsPlaying());
  EXPECT_FLOAT_EQ(SoundManager::MusicVolume(), 0.3f);
  EXPECT_FLOAT_EQ(SoundManager::SoundVolume(), 1);
}

TEST_F(SoundManagerTest, EffectsOverlapAtSoundVolumeSquaredTimesTheirVolume) {
  Audio::ClearStarted();
  SoundManager::PlaySfx(TestClip("a"));
  SoundManager::PlaySfx(TestClip("b"), 0.5f);
  EXPECT_EQ(Started(true), (std::vector<std::string>{"a@1.00", "b@0.50"}));
  Frames(1);
  int sounding = 0;
  // Voices() holds what is sounding now, while Started() is a log. The music has a voice too, so
  // the one-shots are counted by themselves.
  for (const Voice& v : Audio::Voices()) sounding += v.oneShot ? 1 : 0;
  EXPECT_EQ(sounding, 2);  // both at once

  Audio::ClearStarted();
  // The sound volume enters twice: 0.5 x 0.5, times the clip's own 0.5, gives 0.125. At volume 1,
  // as in the calls above, the square cannot be seen.
  SoundManager::SetSoundVolume(0.5f);
  SoundManager::PlaySfx(TestClip("a"), 0.5f);  // 0.5 x 0.5 x 0.5
  SoundManager::SetSoundVolume(0);
  // At volume zero the voice is still started, with a gain of zero, and so appears in the log.
  SoundManager::PlaySfx(TestClip("a"));
  EXPECT_EQ(Started(true), (std::vector<std::string>{"a@0.12", "a@0.00"}));

  Audio::ClearStarted();
  SoundManager::PlaySfx(nullptr);
  // An empty list must be caught before one of its clips is picked.
  SoundManager::PlaySfx(std::vector<const SoundClip*>{});
  EXPECT_TRUE(Audio::Started().empty());
}

TEST_F(SoundManagerTest, PlayingMusicRestartsItFromTheBeginning) {
  Frames(30);
  // 30 frames are about half a second; without this progress the check for a return to zero would
  // prove nothing.
  ASSERT_GT(sm_->musicAudio->PlaybackTime(), 0.3f);
  SoundManager::PlayMusic(TestClip("menu"));  // the same clip: from the start, same volume
  EXPECT_FLOAT_EQ(sm_->musicAudio->PlaybackTime(), 0);
  EXPECT_FLOAT_EQ(SoundManager::MusicVolume(), 0.3f);
  // The game track brings its own volume, whereas PlayMusic with just a clip left the volume at
  // 0.3.
  sm_->IPlay();
  EXPECT_EQ(sm_->musicAudio->clip, sm_->musicsGame);
  EXPECT_FLOAT_EQ(SoundManager::MusicVolume(), 0.6f);
}

TEST_F(SoundManagerTest, PauseSoundsThenPausesTheMusicAndResumesWhereItStopped) {
  sm_->IPlay();
  Frames(30);
  // Taken before the pause; the 30 frames run while paused must not add to it.
  const float at = sm_->musicAudio->PlaybackTime();
  Audio::ClearStarted();
  sm_->IPause();
  EXPECT_EQ(Started(true), std::vector<std::string>{"pause@1.00"});
  // The pause effect has already started by now; it is a voice of its own, and pausing reaches the
  // music channel.
  EXPECT_TRUE(sm_->musicAudio->IsPaused());
  Frames(30);
  sm_->IUnPause();
  EXPECT_TRUE(sm_->musicAudio->IsPlaying());
  EXPECT_FLOAT_EQ(sm_->musicAudio->PlaybackTime(), at);
}

TEST_F(SoundManagerTest, GameOverStopsTheMusicARespawnRestartsIt) {
  sm_->IPlay();
  Frames(30);
  Audio::ClearStarted();
  sm_->IGameOver();
  EXPECT_FALSE(sm_->musicAudio->IsPlaying());
  EXPECT_EQ(Started(true), std::vector<std::string>{"gameover@1.00"});
  // A respawn starts the game track from zero, unlike IUnPause, which goes on from the stored
  // position.
  sm_->IOnRespawn();
  EXPECT_TRUE(sm_->musicAudio->IsPlaying());
  EXPECT_EQ(sm_->musicAudio->clip, sm_->musicsGame);
  EXPECT_FLOAT_EQ(sm_->musicAudio->PlaybackTime(), 0);
  Audio::ClearStarted();
  sm_->IOnNextLevel();
  EXPECT_EQ(Started(true), std::vector<std::string>{"nextwave@1.00"});
}

TEST_F(SoundManagerTest, WithoutASoundManagerEveryOperationIsSafe) {
  // Takes the manager away: the static calls below have no Instance to work on and must return
  // without starting a voice.
  Engine::Reset();
  ASSERT_EQ(SoundManager::Instance, nullptr);
  SoundManager::PlaySfx(TestClip("a"));
  SoundManager::Click();
  SoundManager::PlayMusic(TestClip("menu"), 1);
  SoundManager::PauseMusic();
  SoundManager::UnPauseMusic();
  SoundManager::SetMusicVolume(1);
  // Zero stands for no manager here; a live one reports 1 by default.
  EXPECT_EQ(SoundManager::SoundVolume(), 0);
  EXPECT_TRUE(Audio::Started().empty());
}

// Play below presentation asks through cues: the current manager answers each once, and none
// does after the last one went.
TEST_F(SoundManagerTest, CuesArePlayedOnceByTheCurrentManagerAndByNoneOnceItIsGone) {
  sm_->soundCollectGems = TestClip("gems");
  sm_->soundGamefinish = TestClip("finish");
  Audio::ClearStarted();
  Cues::PlaySound->Raise(TestClip("a"));
  Cues::PlaySharedSound->Raise(SharedSound::CollectGems);
  Cues::PlaySharedSound->Raise(SharedSound::GameFinish);
  // A list of one leaves nothing to chance, so the expected clip is fixed. In the result the
  // game-finish sound comes at half gain, the others at full.
  Cues::PlayOneSoundOf->Raise({TestClip("b")});
  EXPECT_EQ(Started(true),
            (std::vector<std::string>{"a@1.00", "gems@1.00", "finish@0.50", "b@1.00"}));

  // A second manager takes over; the first one going leaves it answering, once.
  SceneObject& second = Make("SoundManager 2");
  // Added while the first manager is still alive, so for a moment both exist and the handover has
  // to leave one of them answering.
  second.AddComponent<SoundManager>()->soundCollectGems = TestClip("gems 2");
  Destroy(sm_->Object());
  // The frame lets the destruction finish before cues are raised.
  Frames(1);
  Audio::ClearStarted();
  Cues::PlaySound->Raise(TestClip("a"));
  Cues::PlaySharedSound->Raise(SharedSound::CollectGems);
  // One entry for each cue: two would mean that both managers answered, none that the first took
  // the second's subscription with it.
  EXPECT_EQ(Started(true), (std::vector<std::string>{"a@1.00", "gems 2@1.00"}));

  Destroy(second);
  Frames(1);
  Audio::ClearStarted();
  Cues::PlaySound->Raise(TestClip("a"));
  Cues::PlaySharedSound->Raise(SharedSound::Shield);
  EXPECT_TRUE(Audio::Started().empty());
  // Silence alone could also come from a handler that finds no manager; this shows that the
  // subscription itself is gone.
  EXPECT_FALSE(Cues::PlaySound->HasSubscribers());
}

// The clips the game asks for by name are made at start from assets/sounds.json: present,
// loud enough, never clipping, and starting and ending softly (no clicks).
TEST(SoundContentTest, EveryClipOfTheGameIsSynthesisedCleanly) {
  RegisterContent();
  for (const char* name : {"music_menu",      "music_game",
                           "music_shop",      "click",
                           "game_finish",     "game_over",
                           "pause",           "next_wave",
                           "collect_gems",    "wave",
                           "rewarded",        "boost",
                           "shield",          "show_gameover_panel",
                           "unlock",          "pick",
                           "not_enough_gems", "rock_hit_ground",
                           "rock_hit_player", "rock_hit_item",
                           "shake",           "footsteps",
                           "death_1",         "death_2",
                           "item_pickup",     "reward"}) {
    SCOPED_TRACE(name);
    const SoundClip* c = SoundClips::Find(name);
    // Stops the test at a missing name, since the checks below read through the pointer.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sampleRate, 22050);
    ASSERT_GT(c->samples.size(), 100u);
    float peak = 0;
    // The peak is the largest absolute value, so negative swings count too.
    for (float v : c->samples) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 0.95f);
    // A clip that began or ended far from zero would jump there and be heard as a click.
    EXPECT_LT(std::abs(c->samples.front()), 0.05f);
    EXPECT_LT(std::abs(c->samples.back()), 0.05f);
    if (std::string(name).starts_with("music_")) {
      // Three seconds at 22050 samples a second are at least 66150 samples.
      EXPECT_GE(c->Length(), 3.0f);
    }
  }
}

}  // namespace

// A headless run makes no samples, but the audio model still needs every clip by name with its
// length (a voice ends when its clip does).
TEST(SoundContentTest, ClipsWithoutSynthesisKeepTheirNamesAndLengths) {
  RegisterContent();
  const char* names[] = {"music_menu", "click", "footsteps", "death_2"};
  std::vector<const SoundClip*> bare;
  RegisterSounds(/*synthesise=*/false);
  // These pointers are read again after the second registration, so the test needs the first clips
  // to stay alive when their names are registered anew.
  for (const char* name : names) bare.push_back(SoundClips::Find(name));
  RegisterSounds(/*synthesise=*/true);
  for (size_t i = 0; i < bare.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const SoundClip* made = SoundClips::Find(names[i]);
    ASSERT_NE(bare[i], nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(bare[i]->samples.empty());
    EXPECT_FALSE(made->samples.empty());
    EXPECT_EQ(bare[i]->sampleRate, made->sampleRate);
    // Compared exactly: the length worked out without samples must be the one that the finished
    // samples give.
    EXPECT_EQ(bare[i]->Length(), made->Length());
  }
}

namespace {

// sounds.json of a test, read in a world of its own (the clips and roles of this one stay).
class SoundsFileTest : public ::testing::Test {
 protected:
  // Call once the test has its text ready. The temporary stream is destroyed at the end of its
  // statement, so the file is flushed and closed before RegisterSounds reads it.
  void Read(const std::string& text) {
    std::filesystem::create_directories(dir_);
    std::ofstream(file_) << text;
    Assets::SetRoot(dir_.string());
    RegisterSounds(/*synthesise=*/false);
  }
  // Whether an error or warning line names the file and says `said`.
  bool Said(const std::string& said) const {
    // Both texts must be in the same line; the file name in one message and the path in another do
    // not count.
    for (const auto& line : log_.Lines())
      if (line.text.find(file_) != std::string::npos && line.text.find(said) != std::string::npos)
        return true;
    return false;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Order matters for these members: the scope enters world_ and is destroyed before it, and file_
  // is built from dir_.
  World world_;
  WorldScope in_{world_};
  LogCapture log_;
  // One per test: ctest runs the fixture's tests side by side, and each removes its own.
  std::filesystem::path dir_ =
      std::filesystem::path(::testing::TempDir()) /
      ("sound_assets_" + std::to_string(::getpid()) + "_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::string file_ = (dir_ / "sounds.json").string();
};

// A bad clip is logged naming the file and the JSON path of the bad field and stays silent;
// the others are made.
TEST_F(SoundsFileTest, ABadClipIsLoggedNamingFileAndPathAndTheOthersAreMade) {
  // Five clips have one mistake each. Indexes in the reported paths count from zero: in t_freq the
  // second voice is wrong, hence voices/1, and in t_note the 128 is at notes/1, one past the
  // highest allowed value.
  Read(R"({"roles": {}, "clips": {
    "t_good": {"voices": [{"wave": "square", "freq": 300, "duration": 0.1}]},
    "t_wave": {"voices": [{"wave": "organ"}]},
    "t_freq": {"voices": [{}, {"freq": "high"}]},
    "t_note": {"voices": [{"notes": [60, 128]}]},
    "t_repeat": {"voices": [{"notes": [60], "repeat": 1.5}]},
    "t_voices": {"volume": 0.5}}})");
  for (const char* said : {"(/clips/t_wave/voices/0/wave) unknown wave 'organ'",
                           "(/clips/t_freq/voices/1/freq) must be a number, but is string",
                           "(/clips/t_note/voices/0/notes/1) must be a MIDI number 0..127",
                           "(/clips/t_repeat/voices/0/repeat) must be a whole number between 1 "
                           "and 64, but is 1.5",
                           "(/clips/t_voices/voices) must be a non-empty list"})
    EXPECT_TRUE(Said(said)) << said;
  // One error per bad clip; a higher count would mean that a mistake was reported twice or that
  // the good clip was faulted.
  EXPECT_EQ(log_.CountAt(LogLevel::Error), 5);
  EXPECT_NE(SoundClips::Find("t_good"), nullptr);
  // A bad clip is not registered at all, so a lookup gives null and not a half-made clip.
  for (const char* bad : {"t_wave", "t_freq", "t_note", "t_repeat", "t_voices"})
    EXPECT_EQ(SoundClips::Find(bad), nullptr) << bad;
}

// Which clip a component's sound field plays is data; a mistake leaves that one sound off.
TEST_F(SoundsFileTest, RolesGiveComponentsTheirClipsAndABadOneIsOff) {
  Read(R"({"clips": {
      "t_a": {"voices": [{"duration": 0.1}]}, "t_b": {"voices": [{"duration": 0.2}]}},
    "roles": {
      "SoundManager": {"soundClick": "t_a", "soundPick": "t_nope", "soundBogus": "t_a"},
      "Player": {"deadSound": ["t_a", "t_b"]}}})");
  EXPECT_EQ(SoundRole("SoundManager", "soundClick"), SoundClips::Find("t_a"));
  // A role may name a list, and the clips come back in the order written.
  EXPECT_EQ(SoundRoleClips("Player", "deadSound"),
            (std::vector<const SoundClip*>{SoundClips::Find("t_a"), SoundClips::Find("t_b")}));
  EXPECT_EQ(SoundRole("SoundManager", "soundPick"), nullptr);
  EXPECT_EQ(SoundRole("Player", "runSound"), nullptr);
  EXPECT_TRUE(Said("(/roles/SoundManager/soundPick) unknown sound 't_nope'"));
  EXPECT_TRUE(Said("(/roles/SoundManager/soundBogus) unknown sound field"));
  EXPECT_TRUE(Said("(/roles/Player/runSound) is not given"));
  // Three problems are reported above but two count as errors, so one of them is logged at another
  // level.
  EXPECT_EQ(log_.CountAt(LogLevel::Error), 2);
}

}  // namespace
