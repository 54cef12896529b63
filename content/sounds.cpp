// Every sound of the game is synthesised at start from assets/sounds.json: a clip is a mix of
// voices, each a tone (with a frequency sweep) or a note sequence, on one of five oscillators,
// shaped by an ADSR envelope and an optional one-pole low-pass, then normalised to its peak.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/json_fields.h"
#include "engine/numbers.h"

namespace {

using nlohmann::json;

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Voice {
  Wave wave = Wave::Sine;
  float start = 0;                // seconds into the clip
  float duration = 0;             // a tone's length; note voices get it from their notes
  float freq = 440, freqEnd = 0;  // tones only; freqEnd 0: no sweep
  std::vector<int> notes;         // MIDI numbers, 0 is a rest
  float step = 0.25f;             // seconds per note
  float noteLength = 0.9f;        // part of the step a note sounds
  int repeat = 1;
  float attack = 0.005f, decay = 0.05f, sustain = 0.7f, release = 0.05f;
  float volume = 1;
  float duty = 0.5f;  // square
  float lowpass = 0;  // Hz; 0 is off
};

struct ClipDef {
  float volume = 0.6f;  // peak after normalising
  std::vector<Voice> voices;
};

// Noise has its own generator: the game's Random must not move when the sounds are made.
struct Noise {
  uint32_t state = 0x9E3779B9u;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// --- reading (a bad field throws naming its JSON path, "(/clips/click/voices/0/freq) ...")

using JsonFields::Fail;
using JsonFields::ReadInRange;

void from_json(const json& j, Wave& w) {
  if (!j.is_string()) Fail(j, std::string("must be a text, but is ") + j.type_name());
  const std::string name = j.get<std::string>();
  if (name == "sine")
    w = Wave::Sine;
  else if (name == "square")
    w = Wave::Square;
  else if (name == "triangle")
    w = Wave::Triangle;
  else if (name == "saw")
    w = Wave::Saw;
  else if (name == "noise")
    w = Wave::Noise;
  else
    Fail(j, "unknown wave '" + name + "' (sine, square, triangle, saw or noise)");
}

void from_json(const json& j, Voice& v) {
  if (!j.is_object()) Fail(j, "must be an object");
  JsonFields::Read(j, "wave", v.wave);
  ReadInRange(j, "start", v.start, 0.0f, 60.0f);
  ReadInRange(j, "freq", v.freq, 1.0f, 20000.0f);
  ReadInRange(j, "freqEnd", v.freqEnd, 0.0f, 20000.0f);
  ReadInRange(j, "step", v.step, 0.01f, 10.0f);
  ReadInRange(j, "noteLength", v.noteLength, 0.05f, 1.0f);
  ReadInRange(j, "repeat", v.repeat, 1, 64);
  ReadInRange(j, "attack", v.attack, 0.0f, 10.0f);
  ReadInRange(j, "decay", v.decay, 0.0f, 10.0f);
  ReadInRange(j, "sustain", v.sustain, 0.0f, 1.0f);
  ReadInRange(j, "release", v.release, 0.0f, 10.0f);
  ReadInRange(j, "volume", v.volume, 0.0f, 4.0f);
  ReadInRange(j, "duty", v.duty, 0.05f, 0.95f);
  ReadInRange(j, "lowpass", v.lowpass, 0.0f, 20000.0f);
  if (auto it = j.find("notes"); it != j.end()) {
    if (!it->is_array() || it->empty()) Fail(*it, "must be a list of MIDI numbers");
    for (const json& note : *it) {
      const std::optional<int> n = Numbers::JsonToInt<int>(note);
      if (!n || *n < 0 || *n > 127) Fail(note, "must be a MIDI number 0..127 (0 is a rest)");
      v.notes.push_back(*n);
    }
    v.duration = v.step * static_cast<float>(v.notes.size() * static_cast<size_t>(v.repeat));
  } else {
    v.duration = 0.2f;
    ReadInRange(j, "duration", v.duration, 0.005f, 60.0f);
  }
}

void from_json(const json& j, ClipDef& c) {
  if (!j.is_object()) Fail(j, "must be an object");
  ReadInRange(j, "volume", c.volume, 0.0f, 0.95f);
  auto it = j.find("voices");
  if (it == j.end()) throw JsonFields::Error(j, "voices", "must be a non-empty list");
  if (!it->is_array() || it->empty()) Fail(*it, "must be a non-empty list");
  it->get_to(c.voices);
}

// --- rendering

float Envelope(const Voice& v, float t, float dur) {
  float a = v.attack, d = v.decay, r = v.release;
  const float total = a + d + r;
  if (total > dur && total > 0) {  // a short tone keeps the shape, squeezed
    const float k = dur / total;
    a *= k;
    d *= k;
    r *= k;
  }
  const auto level = [&](float x) {
    if (x < a) return x / a;
    if (x < a + d) return 1 - (1 - v.sustain) * ((x - a) / d);
    return v.sustain;
  };
  const float releaseAt = dur - r;
  if (t < releaseAt || r <= 0) return level(t);
  return level(releaseAt) * std::max(0.0f, 1 - (t - releaseAt) / r);
}

float MidiToHz(int note) {
  return 440.0f * std::pow(2.0f, (static_cast<float>(note) - 69) / 12.0f);
}

void RenderTone(std::vector<float>& out, float startSec, float dur, float f0, float f1,
                const Voice& v, Noise& noise) {
  const int first = static_cast<int>(startSec * kRate);
  const int n = static_cast<int>(dur * kRate);
  if (n <= 0) return;
  const float ratio = f1 > 0 ? std::pow(f1 / f0, 1.0f / static_cast<float>(n)) : 1.0f;
  const float lpA =
      v.lowpass > 0 ? 1 - std::exp(-kTwoPi * v.lowpass / static_cast<float>(kRate)) : 1.0f;
  float f = f0, phase = 0, held = noise.Next(), lp = 0;
  for (int i = 0; i < n && first + i < static_cast<int>(out.size()); ++i) {
    float s = 0;
    switch (v.wave) {
      case Wave::Sine:
        s = std::sin(kTwoPi * phase);
        break;
      case Wave::Square:
        s = phase < v.duty ? 1.0f : -1.0f;
        break;
      case Wave::Triangle:
        s = 4 * std::abs(phase - 0.5f) - 1;
        break;
      case Wave::Saw:
        s = 2 * phase - 1;
        break;
      case Wave::Noise:
        s = held;
        break;
    }
    phase += f / static_cast<float>(kRate);
    if (phase >= 1) {
      phase -= std::floor(phase);
      if (v.wave == Wave::Noise) held = noise.Next();  // noise pitched by sample-and-hold
    }
    f *= ratio;
    lp += (s - lp) * lpA;
    const float t = static_cast<float>(i) / kRate;
    out[first + i] += lp * Envelope(v, t, dur) * v.volume;
  }
}

SoundClip Render(const std::string& name, const ClipDef& c, bool synthesise) {
  float length = 0;
  for (const Voice& v : c.voices) length = std::max(length, v.start + v.duration);
  SoundClip clip;
  clip.name = name;
  clip.sampleRate = kRate;
  const auto n = static_cast<size_t>(std::ceil(length * kRate));
  if (!synthesise) {
    clip.unrenderedSamples = n;
    return clip;
  }
  clip.samples.assign(n, 0.0f);
  Noise noise;
  for (const Voice& v : c.voices) {
    if (v.notes.empty()) {
      RenderTone(clip.samples, v.start, v.duration, v.freq, v.freqEnd, v, noise);
      continue;
    }
    float t = v.start;
    for (int r = 0; r < v.repeat; ++r)
      for (int note : v.notes) {
        if (note > 0) {
          const float f = MidiToHz(note);
          RenderTone(clip.samples, t, v.step * v.noteLength, f, 0, v, noise);
        }
        t += v.step;
      }
  }
  float peak = 0;
  for (float s : clip.samples) peak = std::max(peak, std::abs(s));
  if (peak > 0) {
    const float k = c.volume / peak;
    for (float& s : clip.samples) s *= k;
  }
  return clip;
}

}  // namespace

void RegisterSounds(bool synthesise) {
  json j;
  const std::string path = Assets::PathOf("sounds");
  if (!Assets::LoadJson("sounds", j)) return;  // logged, naming the file
  const json* clips = j.is_object() && j.contains("clips") ? &j.at("clips") : nullptr;
  if (!clips || !clips->is_object()) {
    Log::Error(Assets::ErrorText(path, "(/clips) must be an object of clips by name"));
    return;
  }
  for (const auto& [name, params] : clips->items()) {
    try {
      SoundClips::Add(Render(name, params.get<ClipDef>(), synthesise));
    } catch (const std::exception& e) {
      // One bad clip stays silent (play operations skip a missing clip); the rest still load.
      Log::Error(Assets::ErrorText(path, e.what()));
    }
  }
}
