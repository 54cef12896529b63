// Audio as a model: clips, channels and the voices a device mirrors. The engine never touches a
// sound device; the OpenAL device diffs Voices() by id each frame, the headless one reads
// Started(). Voices advance in real time, so sound plays on while the game is paused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

struct SoundClip {
  std::string name;
  std::vector<float> samples;  // mono, -1..1
  int sampleRate = 44100;
  // The length in samples of a clip whose samples were never made (nothing would play them:
  // a headless run); 0 when `samples` holds them.
  size_t unrenderedSamples = 0;
  // Seconds; 0 for an empty clip or a rate that is not positive.
  float Length() const;
};

// Process-wide registry of clips; the game's content synthesises them at start.
class SoundClips {
 public:
  // Registers a clip. A clip with the same name is replaced for Find; the earlier one stays
  // allocated (voices and channels may still hold it, and a device that cached it by pointer
  // must not see its samples change), so every returned pointer is valid for the process.
  static const SoundClip* Add(SoundClip clip);
  static const SoundClip* Find(std::string_view name);
};

class AudioChannel : public Component {
 public:
  AudioChannel();
  ~AudioChannel() override;

  const SoundClip* clip = nullptr;
  bool loop = false;          // read live by the main voice
  bool playOnEnable = false;  // starts `clip` by itself each time it is enabled
  float pitch = 1;            // read live by every voice of the channel; below 0 counts as 0
  float volume = 1;           // 0..1; read live by the main voice
  bool music = false;         // the game's music: a platform mutes it in the background

  // (Re)starts `clip` from its beginning as the channel's main voice (a new voice id). With no
  // clip it only stops the main voice. A channel that is not enabled on an active object does
  // not play (a warning says so), as its voices could never be stopped.
  void Play();
  // Pause, Resume and Stop act on every voice of the channel, one-shots included.
  void Pause();
  void Resume();
  void Stop();
  // A one-shot beside whatever plays, at gain volume * volumeScale taken now; it never loops.
  void PlayOverlapping(const SoundClip* c, float volumeScale = 1);

  // The main voice is sounding: started, not paused, not finished.
  bool IsPlaying() const;
  // The main voice is paused.
  bool IsPaused() const;
  // Seconds into the main voice's clip; 0 without a main voice.
  float PlaybackTime() const;

  void OnEnable() override;
  void OnDisable() override;
};

// A sounding voice as devices see it.
struct Voice {
  uint64_t id;  // unique for the process, never 0
  const AudioChannel* channel;
  const SoundClip* clip;
  float gain;  // main voice: the channel's volume now; one-shot: fixed at its start
  float pitch;
  bool loop;
  bool paused;
  double position;     // seconds into the clip
  int64_t startFrame;  // Time::Frame() when it was started
  bool oneShot;
};

// A record of a voice start, for the headless device and tests.
struct StartedVoice {
  std::string channelObject;  // name of the channel's object
  std::string clip;
  float gain;
  float pitch;
  bool loop;
  int64_t frame;
  bool oneShot;
};

class Audio {
 public:
  // Idempotent; every AudioChannel calls it. Installs the engine system that advances voices by
  // the unscaled frame time after the frame's routines (pitch speeds them up), wraps looping
  // main voices and ends the others at their clip's end. A voice started during a frame first
  // advances in the next one: the device starts it when it sees it, at the end of the frame.
  static void Install();

  // Voices sounding now, in start order; a device diffs them by id each frame.
  static const std::vector<Voice>& Voices();
  // Every voice started since the last ClearStarted, oldest first. Bounded: when kStartedCap
  // records are held, the oldest half is dropped, so a long run keeps the most recent starts.
  static const std::vector<StartedVoice>& Started();
  static void ClearStarted();
  static constexpr size_t kStartedCap = 8192;

  // The --mute switch. Devices apply it as their master gain; the voices and the record are
  // unaffected, so a muted run records the same sounds as an audible one.
  static void SetMasterMute(bool muted);
  static bool MasterMuted();

 private:
  friend class AudioChannel;
  friend class AudioSystem;
  static void StartVoice(AudioChannel& channel, const SoundClip* clip, float gain, bool oneShot);
  static Voice* MainVoice(const AudioChannel& channel);
  static void RemoveVoices(const AudioChannel& channel, bool mainOnly);
  static void SetPaused(const AudioChannel& channel, bool paused);
  // Copies the channels' live settings into their voices.
  static void Sync();
  static void Advance(double seconds, int64_t frame);
  static void Forget();
};
