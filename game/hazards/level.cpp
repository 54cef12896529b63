/*
 * Turns the JSON level list into Level records and refuses bad input as a whole. ReadLevels
 * fetches the document, LevelsFromJson checks its outer shape, and the JSON library then calls
 * from_json for each entry. The field helpers report a bad value by throwing; LevelsFromJson turns
 * the exception into text, so its callers deal with a bool and a message.
 */
#include "game/hazards/level.h"

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/json_fields.h"
#include "engine/log.h"
#include "engine/template.h"

void Level::KeepChancesConsistent() {
  chanceSpawnItem = 1 - chanceSpawnGem;
  if (chanceSpawnObj == 0) {
    chanceSpawnGem = 0;
    chanceSpawnItem = 0;
  }
}

namespace {

using JsonFields::Fail;
using JsonFields::Read;
using JsonFields::ReadInRange;
using nlohmann::json;

void NotNegative(const json& j, const char* field, float& out) {
  Read(j, field, out);
  // j.at throws on an absent field, so the default already in `out` must not be negative.
  if (out < 0) Fail(j.at(field), "must not be negative");
}

void Chance(const json& j, const char* field, float& out) {
  ReadInRange(j, field, out, 0.0f, 1.0f);
}

void ReadTemplates(const json& j, const char* field, std::vector<const Template*>& out) {
  const auto it = j.find(field);
  if (it == j.end()) return;
  if (!it->is_array()) Fail(*it, "must be a list of template names");
  // Gathered aside, so an unknown name halfway leaves `out` as it was. An absent field also keeps
  // `out`, while an empty list clears it.
  std::vector<const Template*> read;
  for (const json& name : *it) {
    if (!name.is_string()) Fail(name, "must be a template name");
    const Template* t = Templates::Find(name.get<std::string>());
    if (!t) Fail(name, "unknown template '" + name.get<std::string>() + "'");
    read.push_back(t);
  }
  out = std::move(read);
}

}  // namespace

void from_json(const nlohmann::json& j, Level& l) {
  JsonFields::OnlyKnown(
      j, {"activeTime", "chanceSpawnObstacleAsteroid", "delayBetweenObstacleAsteroid",
          "chanceSpawnObj", "chanceSpawnGem", "chanceSpawnItem", "minSpawnTime", "maxSpawnTime",
          "maxNumberSpawn", "objectFallSpeed", "chanceSpawnRedPoint", "delayBetweenSpawnRedPoint",
          "delaycheckSpawnRedPoint", "asteroids", "obstacleAsteroids", "collectItems", "items"});
  constexpr int32_t kBigInt = std::numeric_limits<int32_t>::max();
  NotNegative(j, "activeTime", l.activeTime);
  Chance(j, "chanceSpawnObstacleAsteroid", l.chanceSpawnObstacleAsteroid);
  NotNegative(j, "delayBetweenObstacleAsteroid", l.delayBetweenObstacleAsteroid);
  Chance(j, "chanceSpawnObj", l.chanceSpawnObj);
  Chance(j, "chanceSpawnGem", l.chanceSpawnGem);
  Chance(j, "chanceSpawnItem", l.chanceSpawnItem);
  NotNegative(j, "minSpawnTime", l.minSpawnTime);
  NotNegative(j, "maxSpawnTime", l.maxSpawnTime);
  ReadInRange(j, "maxNumberSpawn", l.maxNumberSpawn, 1, kBigInt);
  ReadInRange(j, "objectFallSpeed", l.objectFallSpeed, 0, kBigInt);
  Chance(j, "chanceSpawnRedPoint", l.chanceSpawnRedPoint);
  NotNegative(j, "delayBetweenSpawnRedPoint", l.delayBetweenSpawnRedPoint);
  NotNegative(j, "delaycheckSpawnRedPoint", l.delaycheckSpawnRedPoint);
  ReadTemplates(j, "asteroids", l.asteroids);
  ReadTemplates(j, "obstacleAsteroids", l.obstacleAsteroids);
  ReadTemplates(j, "collectItems", l.collectItems);
  ReadTemplates(j, "items", l.items);
  // Compared only after both reads, since either side may still be its default: a record with
  // minSpawnTime 2 and no maxSpawnTime compares 2 with 0 and is refused.
  if (l.minSpawnTime > l.maxSpawnTime)
    Fail(j.contains("minSpawnTime") ? j.at("minSpawnTime") : j,
         "must not be greater than maxSpawnTime");
  // Must come last, because it overwrites chances read above.
  l.KeepChancesConsistent();
}

bool LevelsFromJson(const nlohmann::json& j, std::vector<Level>& out, std::string* error) {
  try {
    if (!j.is_object() || !j.contains("levels"))
      throw JsonFields::Error(j, "levels",
                              "missing: the file must be an object with a \"levels\" list");
    const json& list = j.at("levels");
    if (!list.is_array()) Fail(list, "must be a list of levels");
    if (list.empty()) Fail(list, "must hold at least one level");
    // The assignment happens after the whole list has been converted, so one bad level leaves
    // `out` unchanged.
    out = list.get<std::vector<Level>>();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool LoadLevels(std::vector<Level>& out, const std::string& assetName) {
  std::string error;
  if (ReadLevels(out, error, assetName)) return true;
  Log::Error(error);
  return false;
}

bool ReadLevels(std::vector<Level>& out, std::string& error, const std::string& assetName) {
  nlohmann::json j;
  if (!Assets::ReadJson(assetName, j, error)) return false;
  std::string what;
  if (!LevelsFromJson(j, out, &what)) {
    error = Assets::ErrorText(Assets::PathOf(assetName), what);
    return false;
  }
  return true;
}
