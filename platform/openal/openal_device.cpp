/*
 * Keeps a set of OpenAL sources in step with the engine's voice list, remembering the last values
 * sent so that unchanged ones are not sent again. Each Update sets up sources for new voice ids,
 * applies gain, pitch, looping and pause, then takes back the sources whose voices are gone. Freed
 * sources are pooled for reuse, while buffers stay until Close, keyed by clip address. A null
 * context_ means silence, and Update then returns at once.
 */
#include "platform/openal/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/log.h"

namespace {

// Below this a voice's pitch stands still in the model; OpenAL cannot play at pitch 0.
constexpr float kStillPitch = 0.001f;
// A voice seen for the first time later than this into its clip is started there.
constexpr double kSeekThreshold = 0.05;

}  // namespace

OpenAlDevice::~OpenAlDevice() { Close(); }

bool OpenAlDevice::Open(const std::string& deviceName) {
  // Sources and buffers belong to the device that made them, so they go before another one is
  // opened.
  Close();
  device_ = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
  if (!device_) {
    Log::Warning("Audio: no sound device{}; the game runs silent",
                 deviceName.empty() ? std::string() : " '" + deviceName + "'");
    return false;
  }
  context_ = alcCreateContext(device_, nullptr);
  if (!context_ || !alcMakeContextCurrent(context_)) {
    Log::Warning("Audio: the sound device does not start (ALC error {}); the game runs silent",
                 alcGetError(device_));
    if (context_) alcDestroyContext(context_);
    // IsOpen and Update test this pointer, so a failed start has to leave it null.
    context_ = nullptr;
    alcCloseDevice(device_);
    device_ = nullptr;
    return false;
  }
  // Clears a leftover error so that later checks do not report it. The gain of -1 matches neither
  // 0 nor 1, so the first Update sends the master gain.
  alGetError();
  listenerGain_ = -1;
  const ALCchar* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
  Log::Info("Audio: playing through '{}'", name ? name : "?");
  return true;
}

void OpenAlDevice::Close() {
  if (!context_) return;
  for (auto& [id, live] : live_) {
    alSourceStop(live.source);
    // OpenAL refuses to delete a buffer that a source still holds, so the sources let go before
    // buffers_ is emptied.
    alSourcei(live.source, AL_BUFFER, 0);
    alDeleteSources(1, &live.source);
  }
  live_.clear();
  for (unsigned s : freeSources_) {
    alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(1, &s);
  }
  freeSources_.clear();
  for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer);
  buffers_.clear();
  // The context is unbound before it is destroyed, and the device goes last because it cannot
  // close while it still has contexts or buffers.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  context_ = nullptr;
  alcCloseDevice(device_);
  device_ = nullptr;
}

void OpenAlDevice::CheckError(const char* where) {
  const ALenum e = alGetError();
  if (e == AL_NO_ERROR) return;
  ++errors_;
  if (std::find(loggedErrors_.begin(), loggedErrors_.end(), e) != loggedErrors_.end()) return;
  loggedErrors_.push_back(e);
  Log::Warning("Audio: OpenAL error 0x{:x} in {}", e, where);
}

unsigned OpenAlDevice::BufferFor(const SoundClip* clip) {
  auto it = buffers_.find(clip);
  if (it != buffers_.end()) return it->second;
  unsigned buffer = 0;
  if (!clip->samples.empty() && clip->sampleRate > 0) {
    std::vector<int16_t> pcm(clip->samples.size());
    // Clamping comes before scaling, so a sample of 1.5 becomes 32767 instead of overflowing 16
    // bits.
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<int16_t>(std::lround(std::clamp(clip->samples[i], -1.0f, 1.0f) * 32767));
    alGenBuffers(1, &buffer);
    // OpenAL copies the samples, so pcm may be freed when this block ends.
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->sampleRate);
    CheckError("a clip's buffer");
  }
  buffers_.emplace(clip, buffer);  // 0 for an empty clip: it stays silent
  return buffer;
}

bool OpenAlDevice::StartSource(const Voice& v, Live& live) {
  const unsigned buffer = v.clip ? BufferFor(v.clip) : 0;
  if (!buffer) return false;
  if (!freeSources_.empty()) {
    live.source = freeSources_.back();
    freeSources_.pop_back();
  } else {
    // Drops any older error, so the check below tells only whether alGenSources failed.
    alGetError();
    alGenSources(1, &live.source);
    if (alGetError() != AL_NO_ERROR) {
      // Out of sources: this voice goes unheard, the others play on.
      if (!warnedSources_) Log::Warning("Audio: out of OpenAL sources; some sounds are dropped");
      warnedSources_ = true;
      live.source = 0;
      return false;
    }
  }
  alSourcei(live.source, AL_BUFFER, static_cast<ALint>(buffer));
  // Sitting exactly on the listener keeps distance and direction out of the volume.
  alSourcei(live.source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(live.source, AL_POSITION, 0, 0, 0);
  // OpenAL rejects an offset outside the clip, so it is wrapped: position 7.5 in a 3 s clip starts
  // at 1.5.
  if (v.position > kSeekThreshold && v.clip->Length() > 0)
    alSourcef(live.source, AL_SEC_OFFSET,
              static_cast<float>(std::fmod(v.position, static_cast<double>(v.clip->Length()))));
  return true;
}

void OpenAlDevice::Apply(const Voice& v, Live& live) {
  const bool music = v.channel && v.channel->music;
  // Muting only zeroes the gain: the source plays on, so unmuted music is heard from where it has
  // got to. Negative gains are raised to 0, as OpenAL does not accept them.
  const float gain = std::max(0.0f, music && musicMuted_ ? 0.0f : v.gain);
  if (gain != live.gain) {
    alSourcef(live.source, AL_GAIN, gain);
    live.gain = gain;
  }
  const float pitch = std::max(v.pitch, kStillPitch);
  if (pitch != live.pitch) {
    alSourcef(live.source, AL_PITCH, pitch);
    live.pitch = pitch;
  }
  // Sent on the first pass even when the values match, because a pooled source may still be
  // looping for its previous voice.
  if (v.loop != live.loop || !live.started) {
    alSourcei(live.source, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
    live.loop = v.loop;
  }
  const bool hold = v.paused || v.pitch < kStillPitch;
  if (!live.started) {
    live.started = true;
    if (hold) {
      live.paused = true;  // stays in its initial state until resumed
    } else {
      alSourcePlay(live.source);
      live.paused = false;
    }
  } else if (hold != live.paused) {
    // Playing a paused source continues from where it was held.
    if (hold)
      alSourcePause(live.source);
    else
      alSourcePlay(live.source);
    live.paused = hold;
  }
}

void OpenAlDevice::Update() {
  if (!context_) return;
  const float master = Audio::MasterMuted() ? 0.0f : 1.0f;
  if (master != listenerGain_) {
    alListenerf(AL_GAIN, master);
    listenerGain_ = master;
  }
  // Voices that the next loop does not mark again count as gone.
  for (auto& [id, live] : live_) live.seen = false;
  for (const Voice& v : Audio::Voices()) {
    auto it = live_.find(v.id);
    if (it == live_.end()) {
      Live live;
      // Nothing is recorded for a failed start, so a voice still listed is tried again on the next
      // Update.
      if (!StartSource(v, live)) continue;
      it = live_.emplace(v.id, live).first;
    }
    it->second.seen = true;
    Apply(v, it->second);
  }
  gone_.clear();
  for (auto& [id, live] : live_) {
    if (live.seen) continue;
    alSourceStop(live.source);
    alSourcei(live.source, AL_BUFFER, 0);
    freeSources_.push_back(live.source);
    gone_.push_back(id);
  }
  // Erased after the walk, since erasing inside it would invalidate the loop's iterator.
  for (uint64_t id : gone_) live_.erase(id);
  CheckError("the voice mirror");
}

void OpenAlDevice::SetMusicMuted(bool muted) {
  // Kept even with no device open, and applied once there is one.
  musicMuted_ = muted;
  // The next Update applies it; do it now too, so a muted window goes quiet at once.
  Update();
}

bool OpenAlDevice::Inspect(uint64_t voiceId, SourceState& out) const {
  auto it = live_.find(voiceId);
  if (it == live_.end() || !context_) return false;
  const unsigned s = it->second.source;
  ALint state = 0, looping = 0;
  alGetSourcef(s, AL_GAIN, &out.gain);
  alGetSourcef(s, AL_PITCH, &out.pitch);
  alGetSourcei(s, AL_LOOPING, &looping);
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  out.looping = looping == AL_TRUE;
  out.playing = state == AL_PLAYING;
  // A source held before its first play is still in AL_INITIAL, which counts as paused.
  out.paused = state == AL_PAUSED || state == AL_INITIAL;
  return true;
}
