#include "game/hazards/level.h"

#include <exception>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/assets.h"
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

using nlohmann::json;

constexpr std::string_view kFields[] = {"activeTime",
                                        "chanceSpawnObstacleAsteroid",
                                        "delayBetweenObstacleAsteroid",
                                        "chanceSpawnObj",
                                        "chanceSpawnGem",
                                        "chanceSpawnItem",
                                        "minSpawnTime",
                                        "maxSpawnTime",
                                        "maxNumberSpawn",
                                        "objectFallSpeed",
                                        "chanceSpawnRedPoint",
                                        "delayBetweenSpawnRedPoint",
                                        "delaycheckSpawnRedPoint",
                                        "asteroids",
                                        "obstacleAsteroids",
                                        "collectItems",
                                        "items"};

// Reads one level; on a bad field sets *error to "(/levels/i/field) what" and returns false.
class LevelReader {
 public:
  LevelReader(const json& j, std::string path, std::string* error)
      : j_(j), path_(std::move(path)), error_(error) {}

  bool Float(const char* field, float& out, float min, float max) {
    auto it = j_.find(field);
    if (it == j_.end()) return true;  // a new record's default
    if (!it->is_number()) return Fail(field, "must be a number, but is " + TypeOf(*it));
    const double v = it->get<double>();
    if (v < min || v > max) return Fail(field, "must be between " + Num(min) + " and " + Num(max));
    out = static_cast<float>(v);
    return true;
  }

  bool Int(const char* field, int32_t& out, int32_t min, int32_t max) {
    auto it = j_.find(field);
    if (it == j_.end()) return true;
    if (!it->is_number_integer())
      return Fail(field, "must be a whole number, but is " + TypeOf(*it));
    const int64_t v = it->get<int64_t>();
    if (v < min || v > max)
      return Fail(field, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    out = static_cast<int32_t>(v);
    return true;
  }

  bool Templates(const char* field, std::vector<const Template*>& out) {
    auto it = j_.find(field);
    if (it == j_.end()) return true;
    if (!it->is_array()) return Fail(field, "must be a list of template names");
    out.clear();
    for (size_t i = 0; i < it->size(); ++i) {
      const json& name = (*it)[i];
      const std::string where = std::string(field) + "/" + std::to_string(i);
      if (!name.is_string()) return Fail(where.c_str(), "must be a template name");
      const Template* t = ::Templates::Find(name.get<std::string>());
      if (!t) return Fail(where.c_str(), "unknown template '" + name.get<std::string>() + "'");
      out.push_back(t);
    }
    return true;
  }

  bool Fail(const char* field, const std::string& what) {
    if (error_) *error_ = "(" + path_ + "/" + field + ") " + what;
    return false;
  }

 private:
  static std::string TypeOf(const json& v) { return v.type_name(); }
  static std::string Num(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }

  const json& j_;
  std::string path_;
  std::string* error_;
};

bool ReadLevel(const json& j, const std::string& path, Level& l, std::string* error) {
  LevelReader r(j, path, error);
  if (!j.is_object()) return r.Fail("", "a level must be an object");
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (std::string_view f : kFields) known = known || f == key;
    if (!known) return r.Fail(key.c_str(), "unknown field");
  }
  constexpr float kBig = std::numeric_limits<float>::max();
  constexpr int32_t kBigInt = std::numeric_limits<int32_t>::max();
  if (!r.Float("activeTime", l.activeTime, 0, kBig) ||
      !r.Float("chanceSpawnObstacleAsteroid", l.chanceSpawnObstacleAsteroid, 0, 1) ||
      !r.Float("delayBetweenObstacleAsteroid", l.delayBetweenObstacleAsteroid, 0, kBig) ||
      !r.Float("chanceSpawnObj", l.chanceSpawnObj, 0, 1) ||
      !r.Float("chanceSpawnGem", l.chanceSpawnGem, 0, 1) ||
      !r.Float("chanceSpawnItem", l.chanceSpawnItem, 0, 1) ||
      !r.Float("minSpawnTime", l.minSpawnTime, 0, kBig) ||
      !r.Float("maxSpawnTime", l.maxSpawnTime, 0, kBig) ||
      !r.Int("maxNumberSpawn", l.maxNumberSpawn, 1, kBigInt) ||
      !r.Int("objectFallSpeed", l.objectFallSpeed, 0, kBigInt) ||
      !r.Float("chanceSpawnRedPoint", l.chanceSpawnRedPoint, 0, 1) ||
      !r.Float("delayBetweenSpawnRedPoint", l.delayBetweenSpawnRedPoint, 0, kBig) ||
      !r.Float("delaycheckSpawnRedPoint", l.delaycheckSpawnRedPoint, 0, kBig) ||
      !r.Templates("asteroids", l.asteroids) ||
      !r.Templates("obstacleAsteroids", l.obstacleAsteroids) ||
      !r.Templates("collectItems", l.collectItems) || !r.Templates("items", l.items))
    return false;
  if (l.minSpawnTime > l.maxSpawnTime)
    return r.Fail("minSpawnTime", "must not be greater than maxSpawnTime");
  l.KeepChancesConsistent();
  return true;
}

}  // namespace

bool LevelsFromJson(const nlohmann::json& j, std::vector<Level>& out, std::string* error) {
  try {
    if (!j.is_object() || !j.contains("levels")) {
      if (error) *error = "(/levels) missing: the file must be an object with a \"levels\" list";
      return false;
    }
    const json& list = j.at("levels");
    if (!list.is_array()) {
      if (error) *error = "(/levels) must be a list of levels";
      return false;
    }
    if (list.empty()) {
      if (error) *error = "(/levels) must hold at least one level";
      return false;
    }
    std::vector<Level> levels;
    levels.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      Level l;
      if (!ReadLevel(list[i], "/levels/" + std::to_string(i), l, error)) return false;
      levels.push_back(std::move(l));
    }
    out = std::move(levels);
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
