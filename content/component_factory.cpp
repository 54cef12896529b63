/*
 * Turns a JSON object that names a component into a ComponentDef, whose build function adds that
 * component to a scene object. The name is looked up in a table, and the matching entry runs its
 * Apply function on a scratch component, so a bad field throws while the file is being read. The
 * build function later runs the same Apply on the real component. Supporting another component
 * takes an Apply function and a row in the table.
 */
#include "content/component_factory.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/json_fields.h"
#include "engine/particle_emitter.h"
#include "engine/picture.h"
#include "engine/scene_object.h"
#include "game/player/auto_disable.h"
#include "game/player/deal_damage.h"

namespace {

using JsonFields::Fail;
using JsonFields::OnlyKnown;
using JsonFields::Read;
using JsonFields::ReadInRange;
using nlohmann::json;

// [r, g, b] or [r, g, b, a], each 0..1.
void ReadColor(const json& object, const char* field, Color& out) {
  // An absent field returns before out is touched, so the component's own default colour stands.
  const auto it = object.find(field);
  if (it == object.end()) return;
  const json& v = *it;
  if (!v.is_array() || v.size() < 3 || v.size() > 4)
    Fail(v, "must be a colour [r, g, b] or [r, g, b, a] of numbers from 0 to 1");
  // Alpha starts at 1, so three numbers give an opaque colour: [1, 0.5, 0] becomes {1, 0.5, 0, 1}.
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number() || v[i].get<double>() < 0 || v[i].get<double>() > 1)
      Fail(v[i], "must be a number from 0 to 1, but is " + v[i].dump());
    c[i] = v[i].get<float>();
  }
  out = {c[0], c[1], c[2], c[3]};
}

// Null means only that the field is absent; a name that matches no picture throws instead.
const Picture* ReadPicture(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end()) return nullptr;
  if (!it->is_string()) Fail(*it, "must be a picture name");
  const Picture* p = Pictures::Find(it->get<std::string>());
  if (!p) Fail(*it, "unknown picture '" + it->get<std::string>() + "'");
  return p;
}

// Each component's fields are read onto the component itself: once on a scratch copy when the
// file is read (where a bad value throws), then onto every copy built, from the checked fields.
template <class T, void (*Apply)(const json&, T&)>
ComponentDef Checked(const json& j, const char* name) {
  T scratch;
  Apply(j, scratch);
  // The lambda keeps its own copy of the JSON, because the build function may run long after the
  // caller's document is gone. Apply is a template argument, not a captured value, which lets each
  // instantiation fit the table's plain function pointer.
  return {name, [fields = j](SceneObject& o) { Apply(fields, *o.AddComponent<T>()); }};
}

void ApplyParticleEmitter(const json& j, ParticleEmitter& e) {
  // The list includes "component" because the name sits in the same object as the fields. A field
  // added below must be added here too, or files that use it are refused.
  OnlyKnown(
      j, {"component", "picture", "duration", "loop", "playOnEnable", "rate", "burst", "lifetime",
          "speedMin", "speedMax", "spreadDegrees", "directionDegrees", "directionSpace", "gravity",
          "sizeStart", "sizeEnd", "colorStart", "colorEnd", "maxParticles"});
  // ReadPicture returns null for an absent field, so without this test a file that names no
  // picture would overwrite the emitter's default.
  if (j.contains("picture")) e.picture = ReadPicture(j, "picture");
  ReadInRange(j, "duration", e.duration, 0.0f, 3600.0f);
  Read(j, "loop", e.loop);
  Read(j, "playOnEnable", e.playOnEnable);
  ReadInRange(j, "rate", e.rate, 0.0f, 1000.0f);
  ReadInRange(j, "burst", e.burst, 0, 1000);
  ReadInRange(j, "lifetime", e.lifetime, 0.0f, 3600.0f);
  Read(j, "speedMin", e.speedMin);
  Read(j, "speedMax", e.speedMax);
  Read(j, "spreadDegrees", e.spreadDegrees);
  Read(j, "directionDegrees", e.directionDegrees);
  if (const auto it = j.find("directionSpace"); it != j.end()) {
    if (*it == "Local")
      e.directionSpace = ParticleEmitter::Space::Local;
    else if (*it == "World")
      e.directionSpace = ParticleEmitter::Space::World;
    else
      Fail(*it, "must be \"Local\" or \"World\", but is " + it->dump());
  }
  Read(j, "gravity", e.gravity);
  Read(j, "sizeStart", e.sizeStart);
  Read(j, "sizeEnd", e.sizeEnd);
  ReadColor(j, "colorStart", e.colorStart);
  ReadColor(j, "colorEnd", e.colorEnd);
  // The particle list is sized to this once per copy.
  ReadInRange(j, "maxParticles", e.maxParticles, 1, 4096);
  // Compared after both reads, so defaults take part: a file giving only speedMin still fails if
  // it exceeds the default speedMax. The error points at speedMin when the file has it, otherwise
  // at the whole object.
  if (e.speedMin > e.speedMax)
    Fail(j.contains("speedMin") ? j.at("speedMin") : j, "must not be greater than speedMax");
}

void ApplyAutoDisable(const json& j, AutoDisable& a) {
  OnlyKnown(j, {"component", "delay", "destroy", "rescheduleOnEnable"});
  ReadInRange(j, "delay", a.delay, 0.0f, 3600.0f);
  Read(j, "destroy", a.destroy);
  Read(j, "rescheduleOnEnable", a.rescheduleOnEnable);
}

// There is nothing to set; the check only refuses stray fields.
void ApplyDealDamage(const json& j, DealDamage&) { OnlyKnown(j, {"component"}); }

// The factory: one line per component a content file may name.
const struct {
  const char* name;
  ComponentDef (*read)(const json&, const char*);
} kFactory[] = {
    {"ParticleEmitter", Checked<ParticleEmitter, ApplyParticleEmitter>},
    {"AutoDisable", Checked<AutoDisable, ApplyAutoDisable>},
    {"DealDamage", Checked<DealDamage, ApplyDealDamage>},
};

}  // namespace

// Each failure throws before out is assigned, so the caller's definition is left as it was.
void from_json(const json& j, ComponentDef& out) {
  if (!j.is_object()) Fail(j, "must be an object {\"component\": name, ...its fields}");
  const auto it = j.find("component");
  if (it == j.end()) throw JsonFields::Error(j, "component", "is missing");
  if (!it->is_string()) Fail(*it, "must be a component name");
  const std::string name = it->get<std::string>();
  // The name is a std::string, so this compares the text and not the pointers.
  for (const auto& entry : kFactory)
    if (entry.name == name) {
      out = entry.read(j, entry.name);
      return;
    }
  std::string known;
  // Joins the names with commas, so the message tells the author of the file what is accepted.
  for (const std::string& n : ComponentNames()) known += (known.empty() ? "" : ", ") + n;
  Fail(*it, "unknown component '" + name + "' (known: " + known + ")");
}

std::vector<std::string> ComponentNames() {
  std::vector<std::string> names;
  for (const auto& entry : kFactory) names.emplace_back(entry.name);
  return names;
}
