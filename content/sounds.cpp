// Every sound of the game is synthesised at start from assets/sounds.json: a clip is a mix of
// voices, each a tone (with a frequency sweep) or a note sequence, on one of five oscillators,
// shaped by an ADSR envelope and an optional one-pole low-pass, then normalised to its peak.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/json_fields.h"
#include "engine/numbers.h"
#include "engine/world.h"

namespace {

using nlohmann::json;

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// One layer of a clip. Once notes is filled, Render takes the note path and neither freq nor
// freqEnd is used.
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
  // Must never be 0: shifts and xors of zero stay zero, and the noise would become a constant. The
  // fixed seed gives a clip the same noise on every run.
  uint32_t state = 0x9E3779B9u;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Maps the 32-bit state to about -1..1: 0x80000000 is 2147483648, which gives 1 - 1 = 0.
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// --- reading (a bad field throws naming its JSON path, "(/clips/click/voices/0/freq) ...")

using JsonFields::Fail;
using JsonFields::ReadInRange;

// nlohmann finds these from_json overloads by argument-dependent lookup, so they have to stay in
// the same namespace as their types.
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
      // A plain get<int>() would turn 60.5 into 60 without a word.
      const std::optional<int> n = Numbers::JsonToInt<int>(note);
      if (!n || *n < 0 || *n > 127) Fail(note, "must be a MIDI number 0..127 (0 is a rest)");
      v.notes.push_back(*n);
    }
    // Counts whole steps, rests and the gap after the last note included: 4 notes, repeated twice
    // at 0.25 s, make 8 * 0.25 = 2 s. A "duration" given beside notes is not read.
    v.duration = v.step * static_cast<float>(v.notes.size() * static_cast<size_t>(v.repeat));
  } else {
    v.duration = 0.2f;
    ReadInRange(j, "duration", v.duration, 0.005f, 60.0f);
  }
}

void from_json(const json& j, ClipDef& c) {
  if (!j.is_object()) Fail(j, "must be an object");
  // The limit of 0.95 keeps the loudest sample of a finished clip below full scale.
  ReadInRange(j, "volume", c.volume, 0.0f, 0.95f);
  auto it = j.find("voices");
  // There is no value to point at here, so the error is built from the parent object and the name
  // of the absent field.
  if (it == j.end()) throw JsonFields::Error(j, "voices", "must be a non-empty list");
  if (!it->is_array() || it->empty()) Fail(*it, "must be a non-empty list");
  it->get_to(c.voices);
}

// --- rendering

float Envelope(const Voice& v, float t, float dur) {
  float a = v.attack, d = v.decay, r = v.release;
  const float total = a + d + r;
  if (total > dur && total > 0) {  // a short tone keeps the shape, squeezed
    // With the default times (0.005 + 0.05 + 0.05 = 0.105 s) and a tone of 0.021 s, k is 0.2 and
    // the parts become 0.001, 0.01 and 0.01 s.
    const float k = dur / total;
    a *= k;
    d *= k;
    r *= k;
  }
  // A zero attack or decay never divides by zero, because its range is then empty and its branch
  // is not taken.
  const auto level = [&](float x) {
    if (x < a) return x / a;
    if (x < a + d) return 1 - (1 - v.sustain) * ((x - a) / d);
    return v.sustain;
  };
  const float releaseAt = dur - r;
  if (t < releaseAt || r <= 0) return level(t);
  // Fades from the level reached at releaseAt, not from sustain by name, so the curve has no jump
  // there and comes down to 0 at dur.
  return level(releaseAt) * std::max(0.0f, 1 - (t - releaseAt) / r);
}

// Note 69 is the A at 440 Hz and 12 semitones double the pitch: 81 gives 880 Hz, 57 gives 220 Hz.
float MidiToHz(int note) {
  return 440.0f * std::pow(2.0f, (static_cast<float>(note) - 69) / 12.0f);
}

// Adds one tone to what out already holds, so voices overlap freely. The buffer must have its
// final size beforehand; samples past its end are dropped. f0 must be above 0, as it divides the
// sweep ratio.
void RenderTone(std::vector<float>& out, float startSec, float dur, float f0, float f1,
                const Voice& v, Noise& noise) {
  const int first = static_cast<int>(startSec * kRate);
  const int n = static_cast<int>(dur * kRate);
  if (n <= 0) return;
  // The factor applied to the frequency after each sample, so that n of them lead from f0 to f1.
  // Multiplying rather than adding makes the sweep cover equal musical intervals in equal times.
  const float ratio = f1 > 0 ? std::pow(f1 / f0, 1.0f / static_cast<float>(n)) : 1.0f;
  // The filter's share of the new input per sample: 1000 Hz gives about 0.25, while 1 passes the
  // wave through unchanged.
  const float lpA =
      v.lowpass > 0 ? 1 - std::exp(-kTwoPi * v.lowpass / static_cast<float>(kRate)) : 1.0f;
  // One noise value is drawn here whatever the wave, so even a sine tone moves the generator on
  // and affects the noise voices after it.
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
        // Runs from 1 at phase 0 down to -1 at 0.5 and back up, so a triangle starts at its peak.
        s = 4 * std::abs(phase - 0.5f) - 1;
        break;
      case Wave::Saw:
        s = 2 * phase - 1;
        break;
      case Wave::Noise:
        s = held;
        break;
    }
    // Phase counts cycles, not radians, and is kept within 0 to 1 for the wave formulas above.
    phase += f / static_cast<float>(kRate);
    if (phase >= 1) {
      phase -= std::floor(phase);
      if (v.wave == Wave::Noise) held = noise.Next();  // noise pitched by sample-and-hold
    }
    f *= ratio;
    lp += (s - lp) * lpA;
    const float t = static_cast<float>(i) / kRate;
    // The envelope comes after the filter, so the filter's lag cannot carry sound past the
    // release.
    out[first + i] += lp * Envelope(v, t, dur) * v.volume;
  }
}

// Turns a definition into a clip: sizes the buffer by the voice that ends last, mixes all voices
// into it, then scales the result. Without synthesise only the sample count is worked out, and
// samples stays empty.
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
  // Shared by the clip's voices but new for each clip, so editing one clip leaves the noise of the
  // others as it was.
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
          // With a step of 0.25 s and a noteLength of 0.9 a note sounds for 0.225 s, leaving 0.025
          // s of silence. The 0 means no sweep.
          RenderTone(clip.samples, t, v.step * v.noteLength, f, 0, v, noise);
        }
        // Rests move the time on too.
        t += v.step;
      }
  }
  float peak = 0;
  for (float s : clip.samples) peak = std::max(peak, std::abs(s));
  // A clip of rests alone has no peak to divide by. Otherwise a mix peaking at 1.5 with volume 0.6
  // is scaled by 0.4, so voice volumes matter only relative to each other.
  if (peak > 0) {
    const float k = c.volume / peak;
    for (float& s : clip.samples) s *= k;
  }
  return clip;
}

// --- roles: which clip a component's sound field plays

// Every sound field of the game's components, as sounds.json names them under "roles".
const struct {
  const char* component;
  std::initializer_list<const char*> fields;
} kRoles[] = {
    {"SoundManager",
     {"musicsMenu", "musicsGame", "shopMusic", "soundClick", "soundGamefinish", "soundGameover",
      "soundPause", "soundNextWave", "soundCollectGems", "soundWave", "soundRewarded", "soundBoost",
      "soundShield", "soundShowGameoverPanel", "soundUnlock", "soundPick", "soundNotEnoughGems"}},
    {"Player", {"deadSound", "runSound"}},  // deadSound: a list, one drawn per death
    {"ShieldItem", {"sound"}},
    {"SpeedItem", {"sound"}},
    {"CameraShake", {"sound"}},
    {"OravoAdUI", {"sound"}},
};

// Used both when reading the file and when code asks for a sound, so a mistyped name is reported
// on either side.
bool KnownRole(std::string_view component, std::string_view field) {
  for (const auto& r : kRoles)
    if (component == r.component)
      for (const char* f : r.fields)
        if (field == f) return true;
  return false;
}

struct Roles {
  std::map<std::string, std::vector<const SoundClip*>, std::less<>> clips;  // "Component.field"
};
Roles& CurrentRoles() { return World::Current().Get<Roles>(); }

std::string RoleKey(std::string_view component, std::string_view field) {
  return std::string(component) + "." + std::string(field);
}

// A clip name, or a list of them; each must be a registered clip.
std::vector<const SoundClip*> RoleClips(const json& v) {
  std::vector<const SoundClip*> out;
  const auto one = [&out](const json& name) {
    if (!name.is_string()) Fail(name, "must be a clip name");
    // Finds only clips that are already registered, which is why RegisterSounds reads the roles
    // last.
    const SoundClip* c = SoundClips::Find(name.get<std::string>());
    if (!c) Fail(name, "unknown sound '" + name.get<std::string>() + "'");
    out.push_back(c);
  };
  // An empty list is accepted: the role then counts as given, yet has nothing to play.
  if (v.is_array()) {
    for (const json& name : v) one(name);
  } else {
    one(v);
  }
  return out;
}

void ReadRoles(const json& j, const std::string& path) {
  Roles& roles = CurrentRoles();
  roles.clips.clear();
  const auto it = j.find("roles");
  if (it == j.end() || !it->is_object()) {
    Log::Error(Assets::ErrorText(
        path, "(/roles) must be an object of components' sound fields: every sound is off"));
    return;
  }
  for (const auto& [component, fields] : it->items()) {
    if (!component.empty() && component[0] == '_') continue;  // a note
    if (!fields.is_object()) {
      Log::Error(Assets::ErrorText(path, JsonFields::Error(fields, "must be an object").what()));
      continue;
    }
    for (const auto& [field, value] : fields.items()) {
      try {
        if (!KnownRole(component, field)) Fail(value, "unknown sound field");
        // The right side is evaluated first, so when RoleClips throws no entry is made. One bad
        // name in a list therefore drops the whole role, and the check below warns about it as
        // well.
        roles.clips[RoleKey(component, field)] = RoleClips(value);
      } catch (const std::exception& e) {
        // That sound stays off; the others still play.
        Log::Error(Assets::ErrorText(path, e.what()));
      }
    }
  }
  for (const auto& r : kRoles)
    for (const char* f : r.fields)
      if (!roles.clips.count(RoleKey(r.component, f)))
        Log::Warning("{}: (/roles/{}/{}) is not given: that sound is off", path, r.component, f);
}

}  // namespace

// Loads in a fixed order: old roles out, clips in, then the roles that point at those clips. A
// clip that fails here makes a role naming it fail too, unless a clip of that name was registered
// before.
void RegisterSounds(bool synthesise) {
  json j;
  const std::string path = Assets::PathOf("sounds");
  // Cleared before loading, so the early returns below leave the roles empty instead of keeping
  // those of a previous call.
  CurrentRoles().clips.clear();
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
  ReadRoles(j, path);
}

// Returns an empty list in two cases: a field missing from kRoles, which is an error in the
// calling code and logged, and a role that is off, which stays quiet here because ReadRoles has
// reported it.
std::vector<const SoundClip*> SoundRoleClips(std::string_view component, std::string_view field) {
  if (!KnownRole(component, field)) {
    Log::Error("Sounds: no sound field {}.{} in sounds.json's roles", component, field);
    return {};
  }
  const Roles& roles = CurrentRoles();
  const auto it = roles.clips.find(RoleKey(component, field));
  return it == roles.clips.end() ? std::vector<const SoundClip*>{} : it->second;
}

// For fields that hold a single sound: takes the first clip of a list and gives null when the role
// is off, so callers must allow for null.
const SoundClip* SoundRole(std::string_view component, std::string_view field) {
  const std::vector<const SoundClip*> clips = SoundRoleClips(component, field);
  return clips.empty() ? nullptr : clips.front();
}
