// The rock kinds, one template each, from assets/rocks.json: adding a kind is a change of the
// file alone (a level names it, the pool lists it).

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "content/world_content_parts.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/json_fields.h"
#include "engine/physics.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "engine/world.h"
#include "game/hazards/asteroid.h"

namespace {

using JsonFields::Fail;
using JsonFields::Need;
using JsonFields::Read;
using JsonFields::ReadInRange;
using nlohmann::json;

// A template name field; "" (or absent) for none, else a registered template.
void ReadTemplate(const json& j, const char* field, std::string& out) {
  // A non-empty name was given by the entry, as these fields start empty in RockDef, so at() finds
  // it. Reading registers nothing, so a kind cannot name another kind that is new in the same
  // file.
  Read(j, field, out);
  if (!out.empty() && !Templates::Find(out)) Fail(j.at(field), "unknown template '" + out + "'");
}

// The same rule for sounds: the clips must be registered before the rocks are read.
void ReadClip(const json& j, const char* field, std::string& out) {
  Read(j, field, out);
  if (!out.empty() && !SoundClips::Find(out)) Fail(j.at(field), "unknown sound '" + out + "'");
}

// The templates made from rock kinds in this world: reading the file again replaces them, while
// a kind named like another template (an item, an effect) would silently take its place.
struct RockTemplateSet {
  std::set<const Template*> made;
};
// The set belongs to the current World, so a rock made in one world does not count as a rock in
// another. RegisterRock fills it and the name check in from_json reads it.
std::set<const Template*>& RockTemplates() { return World::Current().Get<RockTemplateSet>().made; }

}  // namespace

namespace world_content {

void from_json(const json& j, RockDef& r) {
  JsonFields::OnlyKnown(
      j, {"name", "tag", "picture", "radius", "speed", "destroyFXAir", "destroyFXGround",
          "forceSpawnItem", "soundHitGround", "soundHitPlayer", "soundHitItem", "components"});
  Read(j, "name", r.name, Need::Required);
  if (r.name.empty()) Fail(j.at("name"), "must not be empty");
  // A name already in use passes only if its template came from RegisterRock. Reading the file a
  // second time therefore succeeds, while a kind named like an item or effect is refused.
  if (const Template* t = Templates::Find(r.name); t && !RockTemplates().count(t))
    Fail(j.at("name"), "'" + r.name + "' is already the name of another template");
  Read(j, "tag", r.tag);
  Read(j, "picture", r.picture, Need::Required);
  if (!Pictures::Find(r.picture))
    Fail(j.at("picture"), "unknown picture '" + r.picture + "' (pictures.json lists the art)");
  // Required, so the radius in RockDef never stands in for a missing one. Speed below is optional
  // and may be 0.
  ReadInRange(j, "radius", r.radius, 0.01f, 10.0f, Need::Required);
  ReadInRange(j, "speed", r.speed, 0.0f, 1000.0f);
  ReadTemplate(j, "destroyFXAir", r.destroyFXAir);
  ReadTemplate(j, "destroyFXGround", r.destroyFXGround);
  ReadTemplate(j, "forceSpawnItem", r.forceSpawnItem);
  ReadClip(j, "soundHitGround", r.soundHitGround);
  ReadClip(j, "soundHitPlayer", r.soundHitPlayer);
  ReadClip(j, "soundHitItem", r.soundHitItem);
  if (const auto it = j.find("components"); it != j.end()) {
    // Tested here so that a wrong type gets a message showing the expected form instead of the
    // JSON library's own type error.
    if (!it->is_array()) Fail(*it, "must be a list of {\"component\": name, ...}");
    it->get_to(r.components);
  }
}

// Reads and checks without registering; `out` is replaced only when every kind has passed, so a
// failed reload leaves the caller's list as it was.
bool ReadRocks(std::vector<RockDef>& out, std::string& error, const std::string& asset) {
  json j;
  if (!Assets::ReadJson(asset, j, error)) return false;
  const std::string path = Assets::PathOf(asset);
  try {
    if (!j.is_object() || !j.contains("rocks") || !j.at("rocks").is_array())
      throw JsonFields::Error(j, "rocks", "must be a list of rock kinds");
    const json& list = j.at("rocks");
    if (list.empty()) Fail(list, "must hold at least one rock kind");
    std::vector<RockDef> rocks;
    for (const json& e : list) {
      RockDef r;
      e.get_to(r);
      // The template check in from_json cannot see duplicates within the file, as none of these
      // kinds is registered yet. With the names a, b, a the third matches at i = 0 and the error
      // names /rocks/0.
      for (size_t i = 0; i < rocks.size(); ++i)
        if (rocks[i].name == r.name)
          Fail(e.at("name"), "'" + r.name + "' is already the name of /rocks/" + std::to_string(i));
      rocks.push_back(std::move(r));
    }
    out = std::move(rocks);
    return true;
  } catch (const std::exception& e) {
    // Catches the JSON library's exceptions as well as those from JsonFields, so either kind is
    // reported together with the file's path.
    error = Assets::ErrorText(path, e.what());
    return false;
  }
}

// Turns the names into pointers once, so objects built later need no lookup for them. The effects,
// items and clips must be registered by now; an empty name becomes null, meaning none.
const Template* RegisterRock(const RockDef& r) {
  const Template* air = r.destroyFXAir.empty() ? nullptr : Templates::Find(r.destroyFXAir);
  const Template* ground = r.destroyFXGround.empty() ? nullptr : Templates::Find(r.destroyFXGround);
  const Template* force = r.forceSpawnItem.empty() ? nullptr : Templates::Find(r.forceSpawnItem);
  auto clip = [](const std::string& name) {
    return name.empty() ? nullptr : SoundClips::Find(name);
  };
  const SoundClip* hitGround = clip(r.soundHitGround);
  const SoundClip* hitPlayer = clip(r.soundHitPlayer);
  const SoundClip* hitItem = clip(r.soundHitItem);
  // The builder holds its own copy of `r`, as the caller's definition may be gone when a rock is
  // built.
  const Template* t = Templates::Add(
      r.name, [r, air, ground, force, hitGround, hitPlayer, hitItem](SceneObject& root) {
        root.tag = r.tag;
        root.layer = Layers::Index("Rock");
        // Dynamic so that it meets static and kinematic things; it falls by its own speed.
        auto* body = root.AddComponent<Body>();
        body->type = BodyType::Dynamic;
        body->gravityScale = 0;
        body->fixedRotation = true;
        auto* c = root.AddComponent<Collider>();
        c->shape = Collider::Shape::Circle;
        c->radius = r.radius;
        c->SetTrigger(true);
        auto* sprite = root.AddComponent<SpriteView>();
        sprite->picture = Pictures::Get(r.picture);
        sprite->order = 8;
        for (const ComponentDef& d : r.components) d.build(root);
        auto* a = root.AddComponent<Asteroid>();
        a->speed = r.speed;
        a->destroyFXAir = air;
        a->destroyFXGround = ground;
        a->forceSpawnItem = force;
        a->soundHitGround = hitGround;
        a->soundHitPlayer = hitPlayer;
        a->soundHitItem = hitItem;
      });
  // Without this entry the next read of the file would take the kind's own template for a foreign
  // one and refuse its name.
  RockTemplates().insert(t);
  return t;
}

}  // namespace world_content
