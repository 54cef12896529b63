// Level: one wave's record — how long it lasts, how rocks fall, what landing rocks leave.
// Designers edit the list in assets/levels.json.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class Template;

struct Level {
  float activeTime = 30;
  // Obstacle Asteroid
  float chanceSpawnObstacleAsteroid = 0.2f;
  float delayBetweenObstacleAsteroid = 5;
  // Normal Asteroid
  float chanceSpawnObj = 0.3f;
  float chanceSpawnGem = 0.8f;
  float chanceSpawnItem = 0.2f;
  float minSpawnTime = 0;
  float maxSpawnTime = 0;
  int32_t maxNumberSpawn = 1;
  int32_t objectFallSpeed = 2;
  // Hit Cave Asteroid
  float chanceSpawnRedPoint = 0.2f;
  float delayBetweenSpawnRedPoint = 10;
  float delaycheckSpawnRedPoint = 2;
  // List Objects
  std::vector<const Template*> asteroids;
  std::vector<const Template*> obstacleAsteroids;
  std::vector<const Template*> collectItems;
  std::vector<const Template*> items;

  // Keeps chanceSpawnItem at 1 - chanceSpawnGem, and both at 0 when nothing drops.
  void KeepChancesConsistent();
};

// One level; throws naming the JSON path of a bad field.
void from_json(const nlohmann::json& j, Level& out);
// Reads the level list from JSON. Template lists name registered templates; an unknown name,
// a wrong type or a value out of range is an error naming the field, and so is an empty list
// (a run needs a level). Never throws.
bool LevelsFromJson(const nlohmann::json& j, std::vector<Level>& out, std::string* error);
// Loads assets/levels.json (or another asset name); logs and returns false on error.
bool LoadLevels(std::vector<Level>& out, const std::string& assetName = "levels");
// The same without the log line: `error` names the file and the field.
bool ReadLevels(std::vector<Level>& out, std::string& error,
                const std::string& assetName = "levels");
