// Every sound of the game is synthesised at start from assets/sounds.json: a clip is a mix of
// voices, each a tone (with a frequency sweep) or a note sequence, on one of five oscillators,
// shaped by an ADSR envelope and an optional one-pole low-pass, then normalised to its peak.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/audio.h"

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

// --- reading

std::string Where(const std::string& clip, size_t voice, const char* field) {
  return "(/clips/" + clip + "/voices/" + std::to_string(voice) + "/" + field + ")";
}

float ReadNumber(const json& j, const char* field, float def, float min, float max,
                 const std::string& where) {
  auto it = j.find(field);
  if (it == j.end()) return def;
  if (!it->is_number()) throw std::invalid_argument(where + " must be a number");
  const float v = it->get<float>();
  if (v < min || v > max)
    throw std::invalid_argument(where + " must be between " + std::to_string(min) + " and " +
                                std::to_string(max));
  return v;
}

Wave ReadWave(const json& j, const std::string& where) {
  auto it = j.find("wave");
  if (it == j.end()) return Wave::Sine;
  if (!it->is_string()) throw std::invalid_argument(where + " must be a text");
  const std::string w = it->get<std::string>();
  if (w == "sine") return Wave::Sine;
  if (w == "square") return Wave::Square;
  if (w == "triangle") return Wave::Triangle;
  if (w == "saw") return Wave::Saw;
  if (w == "noise") return Wave::Noise;
  throw std::invalid_argument(where + " unknown wave '" + w +
                              "' (sine, square, triangle, saw or noise)");
}

Voice ReadVoice(const json& j, const std::string& clip, size_t i) {
  if (!j.is_object()) throw std::invalid_argument(Where(clip, i, "") + " must be an object");
  Voice v;
  auto num = [&](const char* f, float def, float min, float max) {
    return ReadNumber(j, f, def, min, max, Where(clip, i, f));
  };
  v.wave = ReadWave(j, Where(clip, i, "wave"));
  v.start = num("start", 0, 0, 60);
  v.freq = num("freq", 440, 1, 20000);
  v.freqEnd = num("freqEnd", 0, 0, 20000);
  v.step = num("step", 0.25f, 0.01f, 10);
  v.noteLength = num("noteLength", 0.9f, 0.05f, 1);
  v.repeat = static_cast<int>(num("repeat", 1, 1, 64));
  v.attack = num("attack", 0.005f, 0, 10);
  v.decay = num("decay", 0.05f, 0, 10);
  v.sustain = num("sustain", 0.7f, 0, 1);
  v.release = num("release", 0.05f, 0, 10);
  v.volume = num("volume", 1, 0, 4);
  v.duty = num("duty", 0.5f, 0.05f, 0.95f);
  v.lowpass = num("lowpass", 0, 0, 20000);
  if (auto it = j.find("notes"); it != j.end()) {
    if (!it->is_array() || it->empty())
      throw std::invalid_argument(Where(clip, i, "notes") + " must be a list of MIDI numbers");
    for (size_t n = 0; n < it->size(); ++n) {
      const json& note = (*it)[n];
      if (!note.is_number_integer() || note.get<int>() < 0 || note.get<int>() > 127)
        throw std::invalid_argument(Where(clip, i, "notes") + "/" + std::to_string(n) +
                                    " must be a MIDI number 0..127 (0 is a rest)");
      v.notes.push_back(note.get<int>());
    }
    v.duration = v.step * static_cast<float>(v.notes.size() * static_cast<size_t>(v.repeat));
  } else {
    v.duration = num("duration", 0.2f, 0.005f, 60);
  }
  return v;
}

ClipDef ReadClip(const json& j, const std::string& name) {
  if (!j.is_object()) throw std::invalid_argument("(/clips/" + name + ") must be an object");
  ClipDef c;
  c.volume = ReadNumber(j, "volume", 0.6f, 0, 0.95f, "(/clips/" + name + "/volume)");
  auto it = j.find("voices");
  if (it == j.end() || !it->is_array() || it->empty())
    throw std::invalid_argument("(/clips/" + name + "/voices) must be a non-empty list");
  for (size_t i = 0; i < it->size(); ++i) c.voices.push_back(ReadVoice((*it)[i], name, i));
  return c;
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
    Log::Error("Assets: " + path + ": (/clips) must be an object of clips by name");
    return;
  }
  for (const auto& [name, params] : clips->items()) {
    try {
      SoundClips::Add(Render(name, ReadClip(params, name), synthesise));
    } catch (const std::exception& e) {
      // One bad clip stays silent (play operations skip a missing clip); the rest still load.
      Log::Error("Assets: " + path + ": " + e.what());
    }
  }
}
