// The pieces of the world content, split by kind (content/world_content_*.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Template;

namespace world_content {

// One entry of assets/characters.json.
struct CharacterDef {
  // Keys the saved unlock and pick; the display name may change, the id never does.
  std::string id;
  bool idFromName = false;  // the entry has no id: its name is taken for it
  std::string name;
  std::string picture;
  std::string head;
  bool unlockDefault = false;
  int32_t price = 10;
  float speed = 35;
  float smoothMove = 1;
  bool shieldOnStart = false;
  float runSoundVolume = 0.5f;
};

// Every picture the world uses (the art is drawn per name from assets/art).
void RegisterPictures();
// Landing and burst effects, pick-up effects (templates the items and rocks name).
void RegisterEffects();
// Gem items with their thrown objects, the shield and speed items, the fire flame.
void RegisterItems(const Template*& shieldItem, const Template*& speedItem);
// Rocks, the obstacle boulder and the fireball.
void RegisterRocks();

// assets/characters.json: every character, or false with `error` naming the file and the
// field of the first bad entry (an empty list is one too). Logs nothing.
bool ReadCharacters(std::vector<CharacterDef>& out, std::string& error);
// The template "Character <name>", its identity number that of "Character <id>" (which is what
// the name gave before characters had ids, so files saved then still match).
const Template* RegisterCharacter(const CharacterDef& params);
std::string CharacterIdentityKey(const std::string& id);

}  // namespace world_content
