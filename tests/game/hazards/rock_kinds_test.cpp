// Rock kinds are data: assets/rocks.json describes each kind and the components it adds by
// name; a bad file is refused naming the file and the JSON path of the bad field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/world_content_parts.h"
#include "engine/assets.h"
#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/sprite_view.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/hazards/asteroid.h"
#include "game/player/collect_item.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json ReadJsonFile(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// A copy of the shipped assets in a folder of the test's own, for editing.
fs::path CopyOfTheAssets(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(fs::canonical(Assets::Root()), dir, fs::copy_options::recursive);
  return dir;
}

class RockKindsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterContent();
    // One folder per process: the suite runs in several trees at once.
    dir_ = fs::path(::testing::TempDir()) / ("rock_kinds_assets-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    Assets::SetRoot("");
    fs::remove_all(dir_);
    EngineTest::TearDown();
  }

  // Reads a rocks.json holding `text`.
  bool Read(const std::string& text, std::string& error) {
    WriteFile(dir_ / "rocks.json", text);
    Assets::SetRoot(dir_.string());
    std::vector<world_content::RockDef> rocks(1);
    const bool ok = world_content::ReadRocks(rocks, error);
    Assets::SetRoot("");
    if (!ok) {
      EXPECT_EQ(rocks.size(), 1u) << "a refused file leaves the list as it was";
    }
    return ok;
  }

  fs::path dir_;
};

TEST_F(RockKindsTest, TheFireballsTrailIsBuiltFromItsNamedComponentBeforeItsAsteroid) {
  const Template* fireball = Templates::Find("Fireball");
  ASSERT_NE(fireball, nullptr);
  const SceneObject& o = fireball->Prototype();
  EXPECT_EQ(o.tag, "Asteroid Fireball");
  const auto* trail = o.GetComponent<ParticleEmitter>();
  ASSERT_NE(trail, nullptr);
  EXPECT_TRUE(trail->loop);
  EXPECT_EQ(trail->burst, 0);
  EXPECT_FLOAT_EQ(trail->rate, 30);
  EXPECT_EQ(trail->directionSpace, ParticleEmitter::Space::World);
  EXPECT_EQ(trail->colorEnd, Color(1, 0.2f, 0, 0));
  EXPECT_EQ(trail->maxParticles, 16);
  const auto* a = o.GetComponent<Asteroid>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->forceSpawnItem, Templates::Find("Fire Flame"));
  EXPECT_EQ(a->destroyFXAir, Templates::Find("Fire Burst"));
  EXPECT_NE(a->soundHitPlayer, nullptr);
  // Hooks run in the order components were added: the trail's before the rock's.
  const auto& parts = o.Components();
  size_t trailAt = parts.size(), rockAt = parts.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].get() == trail) trailAt = i;
    if (parts[i].get() == a) rockAt = i;
  }
  EXPECT_LT(trailAt, rockAt);
  // A plain rock names no component.
  EXPECT_EQ(Templates::Find("Rock Small")->Get<ParticleEmitter>(), nullptr);
}

TEST_F(RockKindsTest, ABadFileIsRefusedNamingTheFileAndThePath) {
  // One sound kind, then each case breaks it in one place.
  const std::string good =
      R"({"name": "Rock Odd", "picture": "rock_1", "radius": 0.3, "destroyFXAir": "Rock Burst")";
  struct Case {
    std::string json;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{\"rock\": []}", "(/rocks) must be a list of rock kinds"},
      {"{\"rocks\": []}", "(/rocks) must hold at least one rock kind"},
      {"{\"rocks\": [" + good + ", \"radius\": \"big\"}]}",
       "(/rocks/0/radius) must be a number, but is string"},
      {"{\"rocks\": [" + good + "}, {\"picture\": \"rock_1\", \"radius\": 0.2}]}",
       "(/rocks/1/name) is missing"},
      {"{\"rocks\": [{\"name\": \"Rock Odd\", \"picture\": \"rock_1\"}]}",
       "(/rocks/0/radius) is missing"},
      {"{\"rocks\": [" + good + ", \"radius\": 0}]}",
       "(/rocks/0/radius) must be between 0.01 and 10, but is 0"},
      {"{\"rocks\": [" + good + ", \"radius\": 1e300}]}",
       "(/rocks/0/radius) must be a finite number"},
      {"{\"rocks\": [" + good + ", \"destroyFXGround\": \"Rock Fog\"}]}",
       "(/rocks/0/destroyFXGround) unknown template 'Rock Fog'"},
      {"{\"rocks\": [" + good + ", \"soundHitItem\": \"boom\"}]}",
       "(/rocks/0/soundHitItem) unknown sound 'boom'"},
      {"{\"rocks\": [" + good + ", \"picture\": \"rock_9\"}]}",
       "(/rocks/0/picture) unknown picture 'rock_9' (pictures.json lists the art)"},
      {"{\"rocks\": [" + good + ", \"raduis\": 2}]}", "(/rocks/0/raduis) unknown field"},
      {"{\"rocks\": [" + good + "}, " + good + "}]}",
       "(/rocks/1/name) 'Rock Odd' is already the name of /rocks/0"},
      // It would take the place of the item of that name.
      {"{\"rocks\": [" + good + ", \"name\": \"Gem Blue\"}]}",
       "(/rocks/0/name) 'Gem Blue' is already the name of another template"},
      {"{\"rocks\": [" + good + ", \"components\": [{\"component\": \"Teleporter\"}]}]}",
       "(/rocks/0/components/0/component) unknown component 'Teleporter' (known: "
       "ParticleEmitter,"},
      {"{\"rocks\": [" + good + ", \"components\": [{\"rate\": 3}]}]}",
       "(/rocks/0/components/0/component) is missing"},
      {"{\"rocks\": [" + good +
           ", \"components\": [{\"component\": \"ParticleEmitter\", \"burst\": 2.5}]}]}",
       "(/rocks/0/components/0/burst) must be a whole number"},
      {"{\"rocks\": [" + good +
           ", \"components\": [{\"component\": \"ParticleEmitter\", \"colorStart\": [1, 2, 0]}]}]}",
       "(/rocks/0/components/0/colorStart/1) must be a number from 0 to 1, but is 2"},
      {"{\"rocks\": [" + good +
           ", \"components\": [{\"component\": \"AutoDisable\", \"destroy\": 1}]}]}",
       "(/rocks/0/components/0/destroy) type must be boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    EXPECT_FALSE(Read(c.json, error));
    EXPECT_NE(error.find((dir_ / "rocks.json").string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(Read("{\"rocks\": [" + good + ", \"_about\": \"a note\"}]}", error)) << error;
}

// The game, in a world of its own, on a copy of its assets where a new kind of rock and a new
// gem were added by editing the files alone: rocks.json describes the rock, with art of its
// own (pictures.json gives its size), items.json the gem, the only level names both, the pool lists
// them. A run drops the rock, it falls as described and leaves the gem where it lands.
class NewRockKindTest : public GameSceneTest {
 protected:
  void SetUp() override {
    dir_ = CopyOfTheAssets("new_rock_kind_assets");
    fs::copy_file(dir_ / "art" / "rock_2.svg", dir_ / "art" / "rock_crystal.svg");

    json rocks = ReadJsonFile(dir_ / "rocks.json");
    rocks["rocks"].push_back(json::parse(R"({
      "name": "Rock Crystal", "picture": "rock_crystal",
      "radius": 0.33, "destroyFXAir": "Rock Burst", "destroyFXGround": "Rock Dust",
      "soundHitGround": "rock_hit_ground", "soundHitPlayer": "rock_hit_player",
      "components": [{"component": "ParticleEmitter", "loop": true, "rate": 12, "burst": 0,
                      "maxParticles": 8}]})"));
    WriteFile(dir_ / "rocks.json", rocks.dump(2));

    json pictures = ReadJsonFile(dir_ / "pictures.json");
    pictures["pictures"].push_back({{"name", "rock_crystal"}, {"size", {0.7, 0.7}}});
    WriteFile(dir_ / "pictures.json", pictures.dump(2));

    json items = ReadJsonFile(dir_ / "items.json");
    items["gems"].push_back(json::parse(R"({"name": "Gem Gold", "thrown": "Thrown Gem Gold",
      "picture": "gem_red", "gems": 5, "heavy": 2})"));
    WriteFile(dir_ / "items.json", items.dump(2));

    WriteFile(dir_ / "levels.json", R"({"levels": [{
      "activeTime": 60, "minSpawnTime": 0.5, "maxSpawnTime": 0.5, "maxNumberSpawn": 1,
      "objectFallSpeed": 3, "chanceSpawnObstacleAsteroid": 0, "chanceSpawnRedPoint": 0,
      "chanceSpawnObj": 1, "chanceSpawnGem": 1,
      "asteroids": ["Rock Crystal"], "collectItems": ["Gem Gold"], "items": ["Shield Item"]}]})");

    json pool = ReadJsonFile(dir_ / "pool.json");
    for (const char* added : {"Rock Crystal", "Gem Gold", "Thrown Gem Gold"})
      pool["pool"].push_back({{"template", added}, {"count", 6}});
    WriteFile(dir_ / "pool.json", pool.dump(2));

    // The world's content is read from here when the fixture registers it.
    Assets::SetRoot(dir_.string());
    GameSceneTest::SetUp();
    ASSERT_EQ(RequiredAssetsError(), "");
  }
  void TearDown() override {
    GameSceneTest::TearDown();
    fs::remove_all(dir_);
  }

  static std::vector<SceneObject*> FallingCrystals() {
    std::vector<SceneObject*> out;
    for (Asteroid* a : Scene::FindAll<Asteroid>())
      if (a->Object().IsActive() && a->Object().Name() == "Rock Crystal")
        out.push_back(&a->Object());
    return out;
  }

  World world_;
  WorldScope in_{world_};
  fs::path dir_;
};

TEST_F(NewRockKindTest, KindsAddedInTheAssetsAloneFallAndLieInALevel) {
  LogCapture log;
  Gm().godMode = true;
  ASSERT_TRUE(Press("PlayButton"));
  ASSERT_EQ(Gm().State, GameState::Playing);
  RunSeconds(1.5f);
  std::vector<SceneObject*> falling = FallingCrystals();
  ASSERT_FALSE(falling.empty()) << "no Rock Crystal fell";
  SceneObject& rock = *falling.front();
  EXPECT_FLOAT_EQ(rock.GetComponent<Collider>()->radius, 0.33f);
  EXPECT_EQ(rock.GetComponent<SpriteView>()->picture->name, "rock_crystal");
  EXPECT_FLOAT_EQ(rock.GetComponent<SpriteView>()->picture->size.x, 0.7f);
  ASSERT_NE(rock.GetComponent<ParticleEmitter>(), nullptr);
  EXPECT_FLOAT_EQ(rock.GetComponent<ParticleEmitter>()->rate, 12);
  EXPECT_EQ(rock.layer, Layers::Index("Rock"));

  const float y = rock.Position().y;
  RunFrames(2);
  if (rock.IsActive()) {
    EXPECT_LT(rock.Position().y, y);
  }
  // It lands, and goes back to the pool's rotation.
  EXPECT_TRUE(Engine::RunUntil([&] { return !rock.IsActive(); }, 6 * 30, kGameDt))
      << "it never landed";
  for (Asteroid* a : Scene::FindAll<Asteroid>())
    if (a->Object().IsActive()) {
      EXPECT_EQ(a->Object().Name(), "Rock Crystal");
    }
  // It left the new gem where it landed.
  const CollectItem* gem = nullptr;
  for (const CollectItem* c : Scene::FindAll<CollectItem>())
    if (c->Object().IsActive()) gem = c;
  ASSERT_NE(gem, nullptr) << "no gem lies on the ground";
  EXPECT_EQ(gem->Object().Name(), "Gem Gold");
  EXPECT_EQ(gem->gems, 5);
  EXPECT_FLOAT_EQ(gem->heavy, 2);
  EXPECT_EQ(gem->collectObj, Templates::Find("Thrown Gem Gold"));
  EXPECT_EQ(log.CountAt(LogLevel::Error), 0);
}

}  // namespace
