// The pieces of the world content, split by kind (content/world_content_*.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "content/component_factory.h"
#include "engine/math.h"

class Template;

namespace world_content {

// A character's effect: a child object with a picture and the components it names.
struct EffectDef {
  std::string picture;
  Vec2 at;  // from the character
  std::vector<ComponentDef> components;
};
void from_json(const nlohmann::json& j, EffectDef& out);

// What characters.json's "defaults" give every character, unless an entry gives its own.
struct CharacterFrame {
  Vec2 bodySize{0.6f, 0.9f};
  float gravityScale = 2;
  std::vector<std::pair<std::string, float>> clips;  // animation clips and their lengths
  EffectDef skid;                                    // on turning
  EffectDef dead;                                    // at death
};

// One entry of assets/characters.json.
struct CharacterDef {
  // Keys the saved unlock and pick; the display name may change, the id never does.
  std::string id;
  bool idFromName = false;  // the entry has no id: its name is taken for it
  std::string name;
  std::string picture = "char_rocky";
  std::string head = "head_rocky";
  bool unlockDefault = false;
  int32_t price = 10;
  float speed = 35;
  float smoothMove = 1;
  bool shieldOnStart = false;
  float runSoundVolume = 0.5f;
  CharacterFrame frame;
};

// One rock kind of assets/rocks.json: a falling trigger circle with a picture and an Asteroid,
// plus the components it names. Fields are named as the Asteroid's own.
struct RockDef {
  std::string name;
  std::string tag = "Asteroid 1";
  std::string picture;
  float radius = 0.3f;
  float speed = 2;
  std::string destroyFXAir, destroyFXGround, forceSpawnItem;  // template names; "" for none
  std::string soundHitGround, soundHitPlayer, soundHitItem;   // clip names; "" for none
  std::vector<ComponentDef> components;  // added before the Asteroid, in this order
};
// Checks names against what is registered (effects, items and clips come before rocks).
void from_json(const nlohmann::json& j, RockDef& out);

// Every picture the world uses, from assets/pictures.json (the art is drawn per name from
// assets/art), or none and false with `error` naming the file and the path.
bool RegisterPictures(std::string& error);
// Landing and burst effects, pick-up effects (templates the items and rocks name).
void RegisterEffects();
// A gem item of assets/items.json: what lies on the ground, and what flies when it is thrown.
struct GemDef {
  std::string name;    // the item's template
  std::string thrown;  // the template of the thrown object
  std::string picture;
  int32_t gems = 1;  // banked when thrown into the zone
  float heavy = 1;   // how much it slows its carrier
};
void from_json(const nlohmann::json& j, GemDef& out);
// assets/items.json: the gems and the power-ups' tunables.
struct ItemsDef {
  std::vector<GemDef> gems;
  float shieldTime = 5;  // seconds the shield lasts
  float speedMul = 2;    // the boost's speed factor
  float speedTime = 3;   // seconds the boost lasts
};
// Every item, or none (the defaults) and false with `error` naming the file and the path.
bool ReadItems(ItemsDef& out, std::string& error);
// The gems with their thrown objects, the shield and speed items, the fire flame.
void RegisterItems(const ItemsDef& items, const Template*& shieldItem, const Template*& speedItem);
// The rock kinds of assets/rocks.json (or another asset name): every kind, or none and false
// with `error` naming the file and the JSON path of the first bad field. Logs nothing.
bool ReadRocks(std::vector<RockDef>& out, std::string& error, const std::string& asset = "rocks");
const Template* RegisterRock(const RockDef& rock);

// Checks the pictures against what is registered.
void from_json(const nlohmann::json& j, CharacterDef& out);
// assets/characters.json: every character, or false with `error` naming the file and the
// field of the first bad entry (an empty list is one too). Logs nothing.
bool ReadCharacters(std::vector<CharacterDef>& out, std::string& error);
// The template "Character <name>", its identity number that of "Character <id>" (which is what
// the name gave before characters had ids, so files saved then still match).
const Template* RegisterCharacter(const CharacterDef& params);
std::string CharacterIdentityKey(const std::string& id);

}  // namespace world_content
