// The playable characters, one template each, from assets/characters.json.

#include <cmath>
#include <exception>
#include <map>
#include <string>

#include "content/content.h"
#include "content/world_content_parts.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/json_fields.h"
#include "engine/physics.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "game/player/player.h"
#include "game/presentation/character_pose.h"

namespace {

using nlohmann::json;

// The shield picture shows while its "using" parameter is set.
class ShieldView : public Component {
 public:
  // Both pointers are set by RegisterCharacter to components of the same "Shield" child; while
  // either is null, OnFrame does nothing.
  Animator* anim = nullptr;
  SpriteView* sprite = nullptr;

  // Copies the animator's "using" flag to the sprite's enabled state each frame, so code that
  // wants the shield shown or hidden only sets the flag and never touches the sprite.
  void OnFrame() override {
    if (anim && sprite) sprite->SetEnabled(anim->GetBool("using"));
  }
};

}  // namespace

namespace world_content {

namespace {

// Reads a two-number array. `size` picks the wording of the error and also the stricter rule:
// sizes must be above 0, positions may be zero or negative. A missing field throws from at(), so
// callers with an optional field test contains() first.
Vec2 Pair(const json& j, const char* field, bool size) {
  const json& v = j.at(field);
  if (!v.is_array() || v.size() != 2)
    JsonFields::Fail(v, size ? "must be [width, height]" : "must be [x, y]");
  float xy[2];
  for (size_t i = 0; i < 2; ++i) {
    if (!v[i].is_number()) JsonFields::Fail(v[i], "must be a number, but is " + v[i].dump());
    xy[i] = v[i].get<float>();
    // Checked after the conversion to float, since a JSON number can fit a double and still be too
    // large for a float.
    if (!std::isfinite(xy[i]) || (size && xy[i] <= 0))
      JsonFields::Fail(v[i], size ? "must be above 0" : "must be a finite number");
  }
  return {xy[0], xy[1]};
}

// The sections of a frame the object gives, over what `f` holds.
void ReadFrame(const json& j, CharacterFrame& f) {
  // An absent section leaves that part of `f` alone. ReadCharacters relies on this: it fills one
  // frame from "defaults", then each entry is read over a copy of it.
  if (const auto it = j.find("body"); it != j.end()) {
    JsonFields::OnlyKnown(*it, {"size", "gravityScale"});
    // The body merges field by field: an entry with only "size" keeps the gravityScale it
    // inherited.
    if (it->contains("size")) f.bodySize = Pair(*it, "size", true);
    JsonFields::ReadInRange(*it, "gravityScale", f.gravityScale, -100.0f, 100.0f);
  }
  if (const auto it = j.find("clips"); it != j.end()) {
    if (!it->is_array()) JsonFields::Fail(*it, "must be a list of {\"clip\": name, \"length\": s}");
    // Clips are replaced as a whole, not merged. An entry that wants one more clip must repeat the
    // inherited ones, and an empty list leaves the character with none.
    f.clips.clear();
    for (const json& c : *it) {
      JsonFields::OnlyKnown(c, {"clip", "length"});
      std::string name;
      float length = 0;
      JsonFields::Read(c, "clip", name, JsonFields::Need::Required);
      JsonFields::Read(c, "length", length, JsonFields::Need::Required);
      if (length <= 0) JsonFields::Fail(c.at("length"), "must be above 0");
      f.clips.emplace_back(std::move(name), length);
    }
  }
  if (const auto it = j.find("effects"); it != j.end()) {
    JsonFields::OnlyKnown(*it, {"skid", "dead"});
    // Both effects are required once the section is there, so an entry that changes only the skid
    // must still give "dead".
    JsonFields::Read(*it, "skid", f.skid, JsonFields::Need::Required);
    JsonFields::Read(*it, "dead", f.dead, JsonFields::Need::Required);
  }
}

}  // namespace

void from_json(const json& j, EffectDef& e) {
  JsonFields::OnlyKnown(j, {"picture", "at", "components"});
  JsonFields::Read(j, "picture", e.picture, JsonFields::Need::Required);
  // Pictures must be registered before this runs, or every name is refused as unknown.
  if (!Pictures::Find(e.picture))
    JsonFields::Fail(j.at("picture"), "unknown picture '" + e.picture + "'");
  if (j.contains("at")) e.at = Pair(j, "at", false);
  // Cleared first because `e` may already hold an inherited effect: without a "components" field
  // the result has none.
  e.components.clear();
  JsonFields::Read(j, "components", e.components);
}

// Expects `c` freshly constructed, with `c.frame` already holding the defaults. Optional fields
// that are absent keep the values from CharacterDef.
void from_json(const json& e, CharacterDef& c) {
  using JsonFields::Fail;
  using JsonFields::Read;
  using JsonFields::ReadInRange;
  if (!e.is_object()) Fail(e, "must be an object");
  Read(e, "name", c.name, JsonFields::Need::Required);
  if (c.name.empty()) Fail(e.at("name"), "must not be empty");
  // A file from before characters had ids: the name keys the unlock, as it did then.
  c.idFromName = !e.contains("id");
  // The name is the fallback, set before the optional read. An entry with the name "Rocky" and no
  // id gets the id "Rocky" and so the key "Character Rocky".
  c.id = c.name;
  Read(e, "id", c.id);
  // The name was found non-empty above, so an empty id can only come from the entry itself and
  // at("id") finds it.
  if (c.id.empty()) Fail(e.at("id"), "must not be empty");
  Read(e, "picture", c.picture);
  Read(e, "head", c.head);
  Read(e, "unlockDefault", c.unlockDefault);
  Read(e, "price", c.price);
  // The built-in price, speed and smoothMove all pass their checks, so a bad value means that the
  // entry has the field and at() can point to it.
  if (c.price < 0) Fail(e.at("price"), "must not be negative");
  Read(e, "speed", c.speed);
  if (c.speed <= 0) Fail(e.at("speed"), "must be above 0");
  Read(e, "smoothMove", c.smoothMove);
  if (c.smoothMove < 0) Fail(e.at("smoothMove"), "must not be negative");
  Read(e, "shieldOnStart", c.shieldOnStart);
  ReadInRange(e, "runSoundVolume", c.runSoundVolume, 0.0f, 1.0f);
  // The built-in picture name can be unknown too. The entry then has no such field to blame, and
  // the error points to the whole entry.
  if (!Pictures::Find(c.picture))
    Fail(e.contains("picture") ? e.at("picture") : e, "unknown picture '" + c.picture + "'");
  if (!Pictures::Find(c.head))
    Fail(e.contains("head") ? e.at("head") : e, "unknown picture '" + c.head + "'");
  ReadFrame(e, c.frame);
}

// Builds the roster in a local list and hands it over only at the end, so on failure `out` keeps
// what it held.
bool ReadCharacters(std::vector<CharacterDef>& out, std::string& error) {
  json j;
  if (!Assets::ReadJson("characters", j, error)) return false;
  const std::string path = Assets::PathOf("characters");
  try {
    if (!j.is_object() || !j.contains("characters") || !j.at("characters").is_array())
      throw JsonFields::Error(j, "characters", "must be a list of characters");
    const json& list = j.at("characters");
    if (list.empty()) JsonFields::Fail(list, "must hold at least one character");
    // What every character is made of, unless its entry says otherwise.
    if (!j.contains("defaults")) throw JsonFields::Error(j, "defaults", "is missing");
    const json& defaults = j.at("defaults");
    JsonFields::OnlyKnown(defaults, {"body", "clips", "effects"});
    // All three sections must be in "defaults", so that an entry may leave out any of them and
    // still get a frame the file has described.
    for (const char* section : {"body", "clips", "effects"})
      if (!defaults.contains(section)) throw JsonFields::Error(defaults, section, "is missing");
    CharacterFrame frame;
    ReadFrame(defaults, frame);
    std::vector<CharacterDef> read;
    std::map<int32_t, size_t> identities;  // identity number -> index of its character
    for (size_t i = 0; i < list.size(); ++i) {
      CharacterDef c;
      // Must come before get_to, which writes only the sections the entry gives; the rest stays as
      // copied here.
      c.frame = frame;
      list[i].get_to(c);
      // Two characters under one identity would share one unlock.
      const auto [other, fresh] = identities.emplace(Template::IdOf(CharacterIdentityKey(c.id)), i);
      if (!fresh) {
        // `read` grows by one per accepted entry, so an index into the list is also a valid index
        // here for earlier entries.
        const std::string& otherId = read[other->second].id;
        JsonFields::Fail(
            list[i].contains("id") ? list[i].at("id") : list[i].at("name"),
            "'" + c.id + "' " +
                (otherId == c.id ? "is already the id of" : "gives the same identity number as") +
                " /characters/" + std::to_string(other->second));
      }
      read.push_back(std::move(c));
    }
    out = std::move(read);
    return true;
  } catch (const std::exception& e) {
    // Half a roster is not the game the file describes (a character the player owns could be
    // missing from it).
    error = Assets::ErrorText(path, e.what());
    return false;
  }
}

// Shared by the duplicate check and the registration, so both get the same identity number.
// Changing the prefix would change the number of every character.
std::string CharacterIdentityKey(const std::string& id) { return "Character " + id; }

const Template* RegisterCharacter(const CharacterDef& params) {
  // Sounds are looked up once, at registration, and every object built from the template shares
  // them.
  const std::vector<const SoundClip*> deaths = SoundRoleClips("Player", "deadSound");
  const SoundClip* footsteps = SoundRole("Player", "runSound");

  const std::string name = "Character " + params.name;
  // Name and key part ways when an entry has its own id: name "B" with id "a" registers "Character
  // B" under the identity of "Character a".
  const std::string key = CharacterIdentityKey(params.id);
  // `params` is captured by copy because the builder can run long after the caller's definition is
  // gone.
  return Templates::Add(name, key, [params, deaths, footsteps](SceneObject& root) {
    root.tag = "Player";
    root.layer = Layers::Index("Player");
    const CharacterFrame& f = params.frame;
    auto* body = root.AddComponent<Body>();
    body->type = BodyType::Dynamic;
    body->fixedRotation = true;
    body->gravityScale = f.gravityScale;
    auto* collider = root.AddComponent<Collider>();
    collider->size = f.bodySize;
    collider->friction = 0;

    auto* anim = root.AddComponent<Animator>();
    for (const auto& [clip, length] : f.clips) anim->AddClip(clip, length);
    anim->SetBool(Player::IS_RUNNING, false);
    anim->SetBool(Player::IS_THROWING, false);
    anim->SetBool(Player::IS_DEAD, false);
    anim->SetInt(Player::DIRECTION, -1);
    auto* sprite = root.AddComponent<SpriteView>();
    sprite->picture = Pictures::Get(params.picture);
    // The orders of one character's sprites are all different: skid effect 9, body 10, held item
    // 11, shield 12, death effect 13. Keep a new part clear of ties.
    sprite->order = 10;

    SceneObject& hold = root.CreateChild("holdObj");
    hold.localPosition = {-0.33f, 0, -1};
    hold.localScale = {0.7f, 0.7f, 1};
    auto* holdSprite = hold.AddComponent<SpriteView>();
    holdSprite->order = 11;
    // Starts inactive and without a picture; the Player gets this sprite as `holdObj` below.
    hold.SetActive(false);

    SceneObject& shield = root.CreateChild("Shield");
    auto* shieldAnim = shield.AddComponent<Animator>();
    shieldAnim->AddClip("shield", 0.5f);
    shieldAnim->SetBool("using", false);
    auto* shieldSprite = shield.AddComponent<SpriteView>();
    shieldSprite->picture = Pictures::Get("shield_bubble");
    shieldSprite->order = 12;
    // Matches "using" being false, so the bubble does not show before ShieldView has had its first
    // frame.
    shieldSprite->SetEnabled(false);
    auto* shieldView = shield.AddComponent<ShieldView>();
    shieldView->anim = shieldAnim;
    shieldView->sprite = shieldSprite;

    // Captures `root` by reference, which holds because it is called only while the builder runs.
    // The sprite is added before the listed components, which are built in file order.
    const auto effect = [&root](const char* name, const EffectDef& e, int order) -> SceneObject& {
      SceneObject& o = root.CreateChild(name);
      o.localPosition = {e.at.x, e.at.y, 0};
      auto* sprite = o.AddComponent<SpriteView>();
      sprite->picture = Pictures::Get(e.picture);
      sprite->order = order;
      for (const ComponentDef& d : e.components) d.build(o);
      return o;
    };
    SceneObject& skid = effect("SkidFX", f.skid, 9);
    SceneObject& dead = effect("DeadFX", f.dead, 13);

    auto* p = root.AddComponent<Player>();
    p->unlockDefault = params.unlockDefault;
    p->price = params.price;
    p->shieldOnStart = params.shieldOnStart;
    p->speed = params.speed;
    p->smoothMove = params.smoothMove;
    p->skidFX = &skid;
    p->deadFX = &dead;
    // The Player gets the shield's animator, not its sprite: setting "using" there reaches the
    // picture through ShieldView.
    p->shieldObj = shieldAnim;
    p->deadSound = deaths;
    p->runSound = footsteps;
    p->runSoundVolume = params.runSoundVolume;
    p->holdObj = holdSprite;
    p->forceThrowItem = {5, 2};
    // After the Player, so that it shows what the Player's frame made of this one.
    auto* pose = root.AddComponent<CharacterPose>();
    pose->anim = anim;
    pose->sprite = sprite;
    pose->player = p;
  });
}

}  // namespace world_content
