/*
 * Keeps the current world's list of sounding voices and moves them along in real time, without
 * making any sound itself. A channel's Play or PlayOverlapping appends a voice and a record of its
 * start. After the frame the system copies the channels' live settings into the voices, then
 * advances their positions and drops those that have ended. Voices hold a bare pointer to their
 * channel, so a channel removes its voices when it is disabled or destroyed, before that pointer
 * can dangle.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/world.h"

class AudioSystem : public EngineSystem {
 public:
  void AfterFrame() override {
    // Sync comes first so that Advance works with the pitch and loop flag as the frame left them.
    // The other way round, a voice whose loop was just switched off could wrap once more.
    Audio::Sync();
    Audio::Advance(Time::UnscaledDelta(), Time::Frame());
  }
  void Reset() override { Audio::Forget(); }
};

namespace {

struct AudioState {
  AudioState() {
    voices.reserve(256);
    started.reserve(Audio::kStartedCap);
  }
  AudioSystem system;
  std::vector<Voice> voices;
  std::vector<StartedVoice> started;
  uint64_t nextId = 1;  // never reset: a device must not mistake a new voice for an old one
  bool muted = false;
};

AudioState& S() { return World::Current().Get<AudioState>(); }

struct ClipRegistry {
  std::vector<std::unique_ptr<SoundClip>> owned;  // every clip ever added, replaced ones too
  std::vector<const SoundClip*> current;          // the one Find returns per name
};

ClipRegistry& Clips() { return World::Current().Get<ClipRegistry>(); }

constexpr double kEndEpsilon = 1e-6;

float LivePitch(const AudioChannel& c) { return std::max(0.0f, c.pitch); }

}  // namespace

// --- clips

float SoundClip::Length() const {
  if (sampleRate <= 0) return 0;
  // A clip without samples still has a length, so its voices end on time in a headless run: 22050
  // unrendered samples at 44100 last 0.5 s.
  const size_t n = samples.empty() ? unrenderedSamples : samples.size();
  return static_cast<float>(static_cast<double>(n) / sampleRate);
}

const SoundClip* SoundClips::Add(SoundClip clip) {
  ClipRegistry& r = Clips();
  r.owned.push_back(std::make_unique<SoundClip>(std::move(clip)));
  const SoundClip* added = r.owned.back().get();
  // The entry is swapped in place, which keeps one entry per name and so lets Find stop at its
  // first match.
  for (const SoundClip*& c : r.current)
    if (c->name == added->name) {
      c = added;
      return added;
    }
  r.current.push_back(added);
  return added;
}

const SoundClip* SoundClips::Find(std::string_view name) {
  for (const SoundClip* c : Clips().current)
    if (c->name == name) return c;
  return nullptr;
}

// --- channel

AudioChannel::AudioChannel() { Audio::Install(); }

AudioChannel::~AudioChannel() { Audio::RemoveVoices(*this, false); }

void AudioChannel::OnEnable() {
  if (playOnEnable && clip) Play();
}

void AudioChannel::OnDisable() { Audio::RemoveVoices(*this, false); }

void AudioChannel::Play() {
  if (!IsActiveAndEnabled()) {
    Log::Warning("Audio channel on '" + Object().Name() + "' can't play while it is switched off");
    return;
  }
  // Only the main voice goes; one-shots started by PlayOverlapping sound on.
  Audio::RemoveVoices(*this, true);
  if (clip) Audio::StartVoice(*this, clip, Clamp01(volume), false);
}

void AudioChannel::PlayOverlapping(const SoundClip* c, float volumeScale) {
  if (!c) return;
  if (!IsActiveAndEnabled()) {
    Log::Warning("Audio channel on '" + Object().Name() + "' can't play while it is switched off");
    return;
  }
  // Only the volume is clamped to 1, not the scale: volume 0.5 with scale 3 gives a gain of 1.5.
  Audio::StartVoice(*this, c, Clamp01(volume) * std::max(0.0f, volumeScale), true);
}

void AudioChannel::Pause() { Audio::SetPaused(*this, true); }
void AudioChannel::Resume() { Audio::SetPaused(*this, false); }
void AudioChannel::Stop() { Audio::RemoveVoices(*this, false); }

bool AudioChannel::IsPlaying() const {
  const Voice* v = Audio::MainVoice(*this);
  return v && !v->paused;
}

bool AudioChannel::IsPaused() const {
  const Voice* v = Audio::MainVoice(*this);
  return v && v->paused;
}

float AudioChannel::PlaybackTime() const {
  const Voice* v = Audio::MainVoice(*this);
  return v ? static_cast<float>(v->position) : 0.0f;
}

// --- voices

void Audio::Install() { Engine::AddSystem(&S().system); }

void Audio::StartVoice(AudioChannel& channel, const SoundClip* clip, float gain, bool oneShot) {
  AudioState& s = S();
  const bool loop = !oneShot && channel.loop;
  const float pitch = LivePitch(channel);
  const int64_t frame = Time::Frame();
  s.voices.push_back(
      Voice{s.nextId++, &channel, clip, gain, pitch, loop, false, 0.0, frame, oneShot});
  // Trimming before the push keeps the size within the capacity reserved at the start: at 8192
  // records the oldest 4096 go, and the push makes 4097.
  if (s.started.size() >= kStartedCap) {
    // Keep the newest half (erasing moves the records down; it never allocates).
    s.started.erase(s.started.begin(), s.started.begin() + kStartedCap / 2);
  }
  s.started.push_back(
      StartedVoice{channel.Object().Name(), clip->name, gain, pitch, loop, frame, oneShot});
}

// A channel has at most one main voice, since Play removes the old one first. The pointer leads
// into the vector, so use it before any voice is started or removed.
Voice* Audio::MainVoice(const AudioChannel& channel) {
  for (Voice& v : S().voices)
    if (v.channel == &channel && !v.oneShot) return &v;
  return nullptr;
}

void Audio::RemoveVoices(const AudioChannel& channel, bool mainOnly) {
  std::erase_if(S().voices,
                [&](const Voice& v) { return v.channel == &channel && (!mainOnly || !v.oneShot); });
}

void Audio::SetPaused(const AudioChannel& channel, bool paused) {
  for (Voice& v : S().voices)
    if (v.channel == &channel) v.paused = paused;
}

void Audio::Sync() {
  for (Voice& v : S().voices) {
    v.pitch = LivePitch(*v.channel);
    // A one-shot keeps the gain and loop flag it started with; only its pitch follows the channel.
    if (v.oneShot) continue;
    v.gain = Clamp01(v.channel->volume);
    v.loop = v.channel->loop;
  }
}

void Audio::Advance(double seconds, int64_t frame) {
  std::vector<Voice>& voices = S().voices;
  size_t kept = 0;
  for (size_t i = 0; i < voices.size(); ++i) {
    Voice& v = voices[i];
    bool ended = false;
    // A voice started in frame 10 is passed over by frame 10's call and first moves in frame 11.
    if (!v.paused && v.startFrame < frame) {
      const double length = v.clip->Length();
      v.position += seconds * v.pitch;
      // The tolerance absorbs rounding in the summed steps, which could otherwise leave a voice
      // just short of its end for one more frame.
      if (v.position + kEndEpsilon >= length) {
        // A clip of no length ends even when looping, because fmod by zero would make the position
        // NaN.
        ended = !v.loop || length <= 0;
        if (!ended) v.position = std::fmod(v.position, length);
      }
    }
    // Survivors slide down over the ended voices, which keeps the list in start order.
    if (!ended) voices[kept++] = v;
  }
  voices.resize(kept);
}

void Audio::Forget() {
  // The id counter and the mute switch are left as they are.
  AudioState& s = S();
  s.voices.clear();
  s.started.clear();
}

const std::vector<Voice>& Audio::Voices() {
  Sync();
  return S().voices;
}

const std::vector<StartedVoice>& Audio::Started() { return S().started; }
void Audio::ClearStarted() { S().started.clear(); }

void Audio::SetMasterMute(bool muted) { S().muted = muted; }
bool Audio::MasterMuted() { return S().muted; }
