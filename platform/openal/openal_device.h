// OpenAlDevice: plays the engine's audio model through OpenAL Soft. Each Update mirrors
// Audio::Voices(), diffed by voice id: a new voice gets a source playing its clip's buffer
// (one buffer per clip, made once), a gone voice stops and frees its source, and the gain,
// pitch, looping and pause of the others follow the model. One-shots are voices of their own,
// so they overlap. The master gain follows Audio::MasterMuted(); music voices (of channels marked
// `music`) can be muted on their own while the app is in the background.
//
// With no sound device the game runs silent: Open logs one warning and Update does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct SoundClip;
struct Voice;
struct ALCdevice_struct;
struct ALCcontext_struct;

class OpenAlDevice {
 public:
  OpenAlDevice() = default;
  ~OpenAlDevice();
  OpenAlDevice(const OpenAlDevice&) = delete;
  OpenAlDevice& operator=(const OpenAlDevice&) = delete;

  // Opens the named output ("" for the default one). False, with one warning, when there is
  // none; the device then stays silent.
  bool Open(const std::string& deviceName = "");
  void Close();
  bool IsOpen() const { return context_ != nullptr; }

  // Mirrors the model; call once per frame, after Engine::Frame.
  void Update();

  // Mutes the voices of channels marked `music` (the app is in the background).
  void SetMusicMuted(bool muted);
  bool MusicMuted() const { return musicMuted_; }

  // --- what the device did, for tests
  struct SourceState {
    float gain = 0, pitch = 0;
    bool looping = false;
    bool playing = false, paused = false;
  };
  // The OpenAL source of a voice as OpenAL reports it; false when the voice has none.
  bool Inspect(uint64_t voiceId, SourceState& out) const;
  size_t SourceCount() const { return live_.size(); }
  size_t BufferCount() const { return buffers_.size(); }
  // OpenAL errors seen by Update (each is logged once per kind).
  int ErrorCount() const { return errors_; }
  float ListenerGain() const { return listenerGain_; }

 private:
  struct Live {
    unsigned source = 0;
    float gain = -1, pitch = -1;
    bool loop = false;
    bool paused = false;  // as OpenAL has it (a voice with pitch 0 is held paused too)
    bool started = false;
    bool seen = false;
  };
  unsigned BufferFor(const SoundClip* clip);
  bool StartSource(const Voice& v, Live& live);
  void Apply(const Voice& v, Live& live);
  void CheckError(const char* where);

  ALCdevice_struct* device_ = nullptr;
  ALCcontext_struct* context_ = nullptr;
  std::unordered_map<uint64_t, Live> live_;
  std::unordered_map<const SoundClip*, unsigned> buffers_;
  std::vector<unsigned> freeSources_;
  std::vector<uint64_t> gone_;
  bool musicMuted_ = false;
  float listenerGain_ = -1;
  int errors_ = 0;
  bool warnedSources_ = false;
  std::vector<int> loggedErrors_;
};
