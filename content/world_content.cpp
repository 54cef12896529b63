// The world of the game scene: the character templates (assets/characters.json), rocks,
// fireballs (assets/rocks.json), items, effects and fire flames, and the play field with its
// pool, spawner (assets/levels.json, assets/pool.json) and sound manager.

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/world_content_parts.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/json_fields.h"
#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "engine/world.h"
#include "game/hazards/asteroid.h"
#include "game/hazards/level.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/collect_item.h"
#include "game/player/player.h"
#include "game/player/shield_item.h"
#include "game/player/speed_item.h"
#include "game/presentation/sound_manager.h"

namespace {

using world_content::CharacterDef;

// --- the play field (assets/field.json)

using JsonFields::Fail;
using JsonFields::Need;
using JsonFields::Read;

float Number(const nlohmann::json& j, const char* field) {
  float v = 0;
  Read(j, field, v, Need::Required);
  return v;
}

const nlohmann::json& Part(const nlohmann::json& j, const char* field) {
  if (!j.contains(field)) throw JsonFields::Error(j, field, "is missing");
  const nlohmann::json& part = j.at(field);
  if (!part.is_object()) Fail(part, "must be an object");
  return part;
}

// [x, y]; a size's both above 0.
Vec2 Pair(const nlohmann::json& j, const char* field, bool size) {
  if (!j.contains(field)) throw JsonFields::Error(j, field, "is missing");
  const nlohmann::json& v = j.at(field);
  if (!v.is_array() || v.size() != 2) Fail(v, size ? "must be [width, height]" : "must be [x, y]");
  float xy[2];
  for (size_t i = 0; i < 2; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<float>()))
      Fail(v[i], "must be a number, but is " + v[i].dump());
    xy[i] = v[i].get<float>();
    if (size && xy[i] <= 0) Fail(v[i], "must be above 0");
  }
  return {xy[0], xy[1]};
}

}  // namespace

void from_json(const nlohmann::json& j, FieldLayout& f) {
  if (!j.is_object()) Fail(j, "must be an object");
  f.groundTop = Number(j, "groundTop");
  const nlohmann::json& ground = Part(j, "ground");
  f.groundX = Number(ground, "x");
  f.groundSize = Pair(ground, "size", true);
  const nlohmann::json& backgrounds = Part(j, "backgrounds");
  f.backgroundAt = Pair(backgrounds, "at", false);
  Read(backgrounds, "pictures", f.backgroundPictures, Need::Required);
  if (f.backgroundPictures.empty()) Fail(backgrounds.at("pictures"), "must name a picture");
  for (const nlohmann::json& p : backgrounds.at("pictures"))
    if (!Pictures::Find(p.get<std::string>()))
      Fail(p, "unknown picture '" + p.get<std::string>() + "'");
  const nlohmann::json& left = Part(j, "turnLeft");
  f.turnLeftX = Number(left, "x");
  f.turnLeftSize = Pair(left, "size", true);
  const nlohmann::json& right = Part(j, "turnRight");
  f.turnRightX = Number(right, "x");
  f.turnRightSize = Pair(right, "size", true);
  const nlohmann::json& zone = Part(j, "throwZone");
  f.throwZoneX = Number(zone, "x");
  f.throwZoneSize = Pair(zone, "size", true);
  const nlohmann::json& block = Part(j, "rockBlockArea");
  f.rockBlockAreaHeight = Number(block, "height");
  f.rockBlockAreaSize = Pair(block, "size", true);
  f.spawnY = Number(j, "spawnY");
  Read(j, "spawnXs", f.spawnXs, Need::Required);
  if (f.spawnXs.empty()) Fail(j.at("spawnXs"), "must hold at least one spawn point");
  f.characterStartHeight = Number(j, "characterStartHeight");
}

namespace {

struct Registered {
  std::vector<const Template*> roster;
  std::vector<const Picture*> heads;
  const Template* shieldItem = nullptr;
  const Template* speedItem = nullptr;
  std::string charactersError;  // why characters.json gave no roster
  std::string rocksError;       // why rocks.json gave no rock kinds
  std::string picturesError;    // why pictures.json gave no pictures
  std::string fieldError;       // why field.json gave no play field
  std::string itemsError;       // why items.json gave no items
  FieldLayout field;
};
Registered& Reg() { return World::Current().Get<Registered>(); }

// The one rule the game's items rely on: what touches what.
void SetUpLayers() {
  const int player = Layers::Index("Player");
  const int ignorePlayer = Layers::Index("IgnorePlayer");
  const int rock = Layers::Index("Rock");
  const int zone = Layers::Index("Zone");
  const int hazard = Layers::Index("Hazard");
  Layers::Index("Ground");
  Layers::Index("Item");
  Layers::Index("PowerUp");
  Layers::Index("RockBlock");
  Physics::SetLayersIgnored(player, ignorePlayer, true);  // thrown items fly past the character
  Physics::SetLayersIgnored(rock, rock, true);            // rocks of one step may share a point
  Physics::SetLayersIgnored(rock, zone, true);            // zones and markers are not in the way
  Physics::SetLayersIgnored(rock, ignorePlayer, true);
  Physics::SetLayersIgnored(rock, hazard, true);  // flames do not catch rocks
}

SceneObject& Sprite(Scene& scene, const std::string& name, const std::string& picture, Vec3 at,
                    int order) {
  SceneObject& o = scene.CreateObject(name);
  o.localPosition = at;
  auto* s = o.AddComponent<SpriteView>();
  s->picture = Pictures::Get(picture);
  s->order = order;
  return o;
}

SceneObject& Trigger(Scene& scene, const std::string& name, const std::string& tag,
                     const std::string& layer, Vec3 at, Vec2 size) {
  SceneObject& o = scene.CreateObject(name);
  o.tag = tag;
  o.layer = Layers::Index(layer);
  o.localPosition = at;
  auto* c = o.AddComponent<Collider>();
  c->size = size;
  c->SetTrigger(true);
  return o;
}

// --- pool list

struct PoolEntry {
  const Template* t = nullptr;
  int32_t count = 0;
};

void from_json(const nlohmann::json& j, PoolEntry& e) {
  std::string name;
  JsonFields::Read(j, "template", name, JsonFields::Need::Required);
  JsonFields::ReadInRange(j, "count", e.count, 1, std::numeric_limits<int32_t>::max(),
                          JsonFields::Need::Required);
  e.t = Templates::Find(name);
  if (!e.t) {
    // The label comes from the UI's content, which a build may leave out.
    if (name == kFloatingLabelTemplate) return;
    JsonFields::Fail(j.at("template"), "unknown template '" + name + "'");
  }
}

// A bad entry is logged and left out; the pool still gets the others.
std::vector<PoolEntry> LoadPoolList() {
  std::vector<PoolEntry> out;
  nlohmann::json j;
  if (!Assets::LoadJson("pool", j)) return out;
  const std::string path = Assets::PathOf("pool");
  if (!j.is_object() || !j.contains("pool") || !j.at("pool").is_array()) {
    Log::Error(Assets::ErrorText(path, "(/pool) must be a list of {template, count}"));
    return out;
  }
  for (const nlohmann::json& e : j.at("pool")) {
    try {
      const PoolEntry entry = e.get<PoolEntry>();
      if (entry.t)
        out.push_back(entry);
      else
        Log::Warning("World: the pool skips '{}': it is not registered", kFloatingLabelTemplate);
    } catch (const std::exception& x) {
      Log::Error(Assets::ErrorText(path, x.what()));
    }
  }
  return out;
}

// Everything play asks the pool for, given the levels: rocks and what their landings show or
// leave, items and their thrown objects and pick-up effects, the floating label.
std::vector<const Template*> PoolRequests(const std::vector<Level>& levels) {
  std::vector<const Template*> out;
  auto add = [&out](const Template* t) {
    if (t && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  auto addRock = [&](const Template* t) {
    add(t);
    if (const Asteroid* a = t ? t->Get<Asteroid>() : nullptr) {
      add(a->destroyFXAir);
      add(a->destroyFXGround);
      add(a->forceSpawnItem);
    }
  };
  auto addItem = [&](const Template* t) {
    add(t);
    if (!t) return;
    if (const CollectItem* c = t->Get<CollectItem>()) add(c->collectObj);
    if (const ShieldItem* s = t->Get<ShieldItem>()) add(s->fx);
    if (const SpeedItem* s = t->Get<SpeedItem>()) add(s->fx);
  };
  for (const Level& l : levels) {
    for (const Template* t : l.asteroids) addRock(t);
    for (const Template* t : l.obstacleAsteroids) addRock(t);
    for (const Template* t : l.collectItems) addItem(t);
    for (const Template* t : l.items) addItem(t);
  }
  addItem(Reg().shieldItem);
  addItem(Reg().speedItem);
  add(Templates::Find(kFloatingLabelTemplate));
  return out;
}

}  // namespace

// --- registration

void RegisterWorldContent() {
  // A bad file registers no picture; the start-up check reports it before what names them.
  Reg().picturesError.clear();
  world_content::RegisterPictures(Reg().picturesError);
  world_content::RegisterEffects();
  // A bad file registers no gem; the start-up check reports it.
  world_content::ItemsDef items;
  Reg().itemsError.clear();
  world_content::ReadItems(items, Reg().itemsError);
  world_content::RegisterItems(items, Reg().shieldItem, Reg().speedItem);
  // A bad file leaves the field empty; the start-up check reports it.
  Reg().fieldError.clear();
  Assets::Load("field", Reg().field, &Reg().fieldError);
  // A bad file registers no rock kind; the start-up check reports it.
  std::vector<world_content::RockDef> rocks;
  Reg().rocksError.clear();
  if (world_content::ReadRocks(rocks, Reg().rocksError))
    for (const world_content::RockDef& r : rocks) world_content::RegisterRock(r);
  // A bad file registers no character; the start-up check reports it (RequiredAssetsError).
  std::vector<CharacterDef> characters;
  Reg().charactersError.clear();
  world_content::ReadCharacters(characters, Reg().charactersError);
  for (const CharacterDef& c : characters) {
    if (c.idFromName)
      Log::Warning(
          "{}: '{}' has no id, so its name keys players' unlock of it "
          "(renaming it would take that away); give it \"id\": \"{}\"",
          Assets::PathOf("characters"), c.name, c.name);
    Reg().roster.push_back(world_content::RegisterCharacter(c));
    Reg().heads.push_back(Pictures::Find(c.head));
  }
}

std::string RequiredAssetsError() {
  if (!Reg().picturesError.empty()) return Reg().picturesError;  // everything names them
  if (!Reg().charactersError.empty()) return Reg().charactersError;
  if (!Reg().fieldError.empty()) return Reg().fieldError;
  if (!Reg().itemsError.empty()) return Reg().itemsError;  // rocks and levels name them
  if (!Reg().rocksError.empty()) return Reg().rocksError;  // the levels name its kinds
  std::vector<Level> levels;
  std::string error;
  if (!ReadLevels(levels, error)) return error;
  return "";
}

const FieldLayout& PlayField() { return Reg().field; }

const Template* DefaultCharacter() {
  for (const Template* t : Reg().roster)
    if (const Player* p = t->Get<Player>(); p && p->unlockDefault) return t;
  return Reg().roster.empty() ? nullptr : Reg().roster.front();
}

std::vector<const Template*> CharacterRoster() { return Reg().roster; }
std::vector<const Picture*> CharacterHeadPictures() { return Reg().heads; }
const Template* ShieldItemTemplate() { return Reg().shieldItem; }
const Template* SpeedItemTemplate() { return Reg().speedItem; }

// --- the play field

void BuildWorld(Scene& scene, DemoRefs& refs) {
  SetUpLayers();
  const FieldLayout& f = PlayField();

  std::vector<Level> levels;
  LoadLevels(levels);  // a bad file is logged; the spawner then warns about the empty list

  // One background per level; the art repeats when there are more levels than pictures.
  const size_t backgrounds = std::max<size_t>(levels.size(), 1);
  for (size_t i = 0; i < backgrounds; ++i) {
    const std::string& picture = f.backgroundPictures[i % f.backgroundPictures.size()];
    SceneObject& bg = Sprite(scene, "Background " + std::to_string(i + 1), picture,
                             {f.backgroundAt.x, f.backgroundAt.y, 10}, -100);
    bg.SetActive(i == 0);
    refs.backgrounds.push_back(&bg);
  }

  SceneObject& ground =
      Sprite(scene, "Ground", "ground", {f.groundX, f.groundTop - f.groundSize.y / 2, 0}, -10);
  ground.tag = "Ground";
  ground.layer = Layers::Index("Ground");
  ground.AddComponent<Collider>()->size = f.groundSize;

  // Markers and the zone stand on the ground.
  Trigger(scene, "Turn Left", "Turn", "Zone", {f.turnLeftX, f.groundTop + f.turnLeftSize.y / 2, 0},
          f.turnLeftSize);
  Trigger(scene, "Turn Right", "Turn", "Zone",
          {f.turnRightX, f.groundTop + f.turnRightSize.y / 2, 0}, f.turnRightSize);

  SceneObject& zone =
      Trigger(scene, "TriggerThrow", "TriggerThrow", "Zone",
              {f.throwZoneX, f.groundTop + f.throwZoneSize.y / 2, 0}, f.throwZoneSize);
  auto* zoneSprite = zone.AddComponent<SpriteView>();
  zoneSprite->picture = Pictures::Get("throw_zone");
  zoneSprite->order = -5;
  refs.throwZone = &zone;

  // Cave rocks fall from redPoint onto this area above the throw zone.
  SceneObject& block =
      Trigger(scene, "RockBlockArea", "Untagged", "RockBlock",
              {f.throwZoneX, f.groundTop + f.rockBlockAreaHeight, 0}, f.rockBlockAreaSize);
  refs.rockBlockArea = &block;

  SceneObject& red = scene.CreateObject("redPoint");
  red.localPosition = {f.throwZoneX, f.spawnY, 0};
  refs.redPoint = &red;

  SceneObject& pointsRoot = scene.CreateObject("Spawn Points");
  std::vector<SceneObject*> points;
  for (float x : f.spawnXs) {
    SceneObject& p = pointsRoot.CreateChild("Point");
    p.localPosition = {x, f.spawnY, 0};
    points.push_back(&p);
  }

  if (const Template* character = DefaultCharacter())
    Instantiate(*character, {0, f.groundTop + f.characterStartHeight, 0}, Quat::Identity());
  else
    Log::Error("World: no character to place in the scene");

  SceneObject& poolObj = scene.CreateObject("SpawnSystemHelper");
  auto* pool = poolObj.AddComponent<SpawnSystemHelper>();
  pool->hideObjectsInHierarchy = true;
  for (const PoolEntry& e : LoadPoolList()) {
    pool->objectsToPreload.push_back(e.t);
    pool->objectsToPreloadTimes.push_back(e.count);
  }
  for (const Template* t : PoolRequests(levels)) {
    if (std::find(pool->objectsToPreload.begin(), pool->objectsToPreload.end(), t) !=
        pool->objectsToPreload.end())
      continue;
    // Play would hit the pool's error for it; preload a few so the game still runs.
    Log::Error("World: assets/pool.json does not list '" + t->Name() +
               "', which play requests; preloading 4 copies");
    pool->objectsToPreload.push_back(t);
    pool->objectsToPreloadTimes.push_back(4);
  }
  // A level change pops every gem on the field in one frame, each with a new pick-up effect.
  for (size_t i = 0; i < pool->objectsToPreload.size(); ++i)
    if (const auto* gem = pool->objectsToPreload[i]->Get<CollectItem>(); gem && gem->collectFX)
      Engine::KeepRoomFor(*gem->collectFX, static_cast<size_t>(pool->objectsToPreloadTimes[i]));

  SceneObject& spawnerObj = scene.CreateObject("SpawnItemManager");
  auto* spawner = spawnerObj.AddComponent<SpawnItemManager>();
  spawner->levels = std::move(levels);
  spawner->points = std::move(points);
  spawner->redPoint = &red;
  spawner->spawnRedpoint = true;

  SceneObject& soundObj = scene.CreateObject("SoundManager");
  auto* sound = soundObj.AddComponent<SoundManager>();
  sound->musicsMenu = SoundRole("SoundManager", "musicsMenu");
  sound->musicsGame = SoundRole("SoundManager", "musicsGame");
  sound->shopMusic = SoundRole("SoundManager", "shopMusic");
  sound->musicMenuVolume = 0.5f;
  sound->musicsGameVolume = 0.5f;
  sound->musicsShopVolume = 0.5f;
  sound->soundClick = SoundRole("SoundManager", "soundClick");
  sound->soundGamefinish = SoundRole("SoundManager", "soundGamefinish");
  sound->soundGameover = SoundRole("SoundManager", "soundGameover");
  sound->soundPause = SoundRole("SoundManager", "soundPause");
  sound->soundNextWave = SoundRole("SoundManager", "soundNextWave");
  sound->soundCollectGems = SoundRole("SoundManager", "soundCollectGems");
  sound->soundWave = SoundRole("SoundManager", "soundWave");
  sound->soundRewarded = SoundRole("SoundManager", "soundRewarded");
  sound->soundBoost = SoundRole("SoundManager", "soundBoost");
  sound->soundShield = SoundRole("SoundManager", "soundShield");
  sound->soundShowGameoverPanel = SoundRole("SoundManager", "soundShowGameoverPanel");
  sound->soundUnlock = SoundRole("SoundManager", "soundUnlock");
  sound->soundPick = SoundRole("SoundManager", "soundPick");
  sound->soundNotEnoughGems = SoundRole("SoundManager", "soundNotEnoughGems");
}
