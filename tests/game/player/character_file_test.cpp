// characters.json: what characters are made of (body, clips, effects) is data, shared through
// its "defaults" and replaced per character; a bad file names the file and the JSON path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test edits a copy of the shipped characters.json in memory and reads it back from a folder
// of its own, so the shipped file is never written to.
class CharacterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterContent();
    // Read while the root still points at the shipped assets; Read() moves it only for the length
    // of its call.
    shipped_ = json::parse(std::ifstream(fs::path(Assets::Root()) / "characters.json"));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool Read(const json& file, std::vector<world_content::CharacterDef>& out, std::string& error) {
    fs::remove(dir_ / "characters.json");
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before ReadCharacters opens it.
    std::ofstream(dir_ / "characters.json") << file.dump();
    const std::string shippedRoot = Assets::Root();
    Assets::SetRoot(dir_.string());
    const bool ok = world_content::ReadCharacters(out, error);
    // Put back whether or not the read succeeded, because later lookups and tests share this root.
    Assets::SetRoot(shippedRoot);
    return ok;
  }

  World world_;  // the templates made here stay out of other tests
  // Must be declared after world_: it is built once the world exists and destroyed before the
  // world goes. Both are ready before SetUp runs, so RegisterContent fills this world.
  WorldScope in_{world_};
  json shipped_;
  fs::path dir_ = fs::path(::testing::TempDir()) / ("characters-" + std::to_string(::getpid()));
};

TEST_F(CharacterFileTest, AnEntryMayGiveItsOwnBodyAndEffectsOverTheDefaults) {
  json file = shipped_;
  // Only the size is given, so the merge has to keep the default gravityScale of 2, which is
  // checked below.
  file["characters"][1]["body"] = {{"size", {0.8, 1.2}}};
  file["characters"][1]["effects"] = json::parse(R"({
    "skid": {"picture": "fx_dust", "components": [{"component": "ParticleEmitter", "burst": 3}]},
    "dead": {"picture": "fx_burst"}})");
  std::vector<world_content::CharacterDef> defs;
  std::string error;
  ASSERT_TRUE(Read(file, defs, error)) << error;
  ASSERT_GE(defs.size(), 2u);

  // The first entry is left unedited, so it shows the plain defaults and proves that the second
  // entry's changes did not leak into them.
  const SceneObject& plain = world_content::RegisterCharacter(defs[0])->Prototype();
  EXPECT_EQ(plain.GetComponent<Collider>()->size, Vec2(0.6f, 0.9f));
  EXPECT_FLOAT_EQ(plain.GetComponent<Body>()->gravityScale, 2);
  const SceneObject* skid = plain.FindChild("SkidFX");
  ASSERT_NE(skid, nullptr);
  EXPECT_EQ(skid->GetComponent<SpriteView>()->picture->name, "skid_dust");
  EXPECT_EQ(skid->GetComponent<ParticleEmitter>()->burst, 8);
  EXPECT_FLOAT_EQ(skid->localPosition.y, -0.4f);

  const SceneObject& own = world_content::RegisterCharacter(defs[1])->Prototype();
  EXPECT_EQ(own.GetComponent<Collider>()->size, Vec2(0.8f, 1.2f));
  EXPECT_FLOAT_EQ(own.GetComponent<Body>()->gravityScale, 2);  // not given: the default's
  const SceneObject* ownSkid = own.FindChild("SkidFX");
  ASSERT_NE(ownSkid, nullptr);
  EXPECT_EQ(ownSkid->GetComponent<SpriteView>()->picture->name, "fx_dust");
  EXPECT_EQ(ownSkid->GetComponent<ParticleEmitter>()->burst, 3);
  // The entry's "dead" effect names a picture and no components, so the built effect must carry no
  // emitter.
  EXPECT_EQ(own.FindChild("DeadFX")->GetComponent<ParticleEmitter>(), nullptr);
}

TEST_F(CharacterFileTest, ABadFrameIsRefusedNamingThePath) {
  // The label goes into the failure trace, the edit breaks a sound file in one place, and the
  // message is the part of the error that must appear, path included.
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no defaults", [](json& f) { f.erase("defaults"); }, "(/defaults) is missing"},
      {"defaults without effects", [](json& f) { f["defaults"].erase("effects"); },
       "(/defaults/effects) is missing"},
      {"a clip of no length", [](json& f) { f["defaults"]["clips"][1]["length"] = 0; },
       "(/defaults/clips/1/length) must be above 0"},
      {"a flat body",
       [](json& f) {
         // Only the width is zero, so the path must end in size/0 and not just name the size.
         f["characters"][0]["body"] = {{"size", {0, 1}}};
       },
       "(/characters/0/body/size/0) must be above 0"},
      {"an effect of unknown art",
       [](json& f) { f["defaults"]["effects"]["dead"]["picture"] = "nope"; },
       "(/defaults/effects/dead/picture) unknown picture 'nope'"},
      {"an unknown component",
       [](json& f) {
         // The "skid" effect is given in sound form, which leaves the unknown component under
         // "dead" as the one thing to refuse.
         f["characters"][2]["effects"] = json::parse(R"({"skid": {"picture": "fx_dust"},
           "dead": {"picture": "fx_burst", "components": [{"component": "Jetpack"}]}})");
       },
       "(/characters/2/effects/dead/components/0/component) unknown component 'Jetpack'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case; otherwise an earlier edit, such as the erased defaults, would be
    // reported in place of the later ones.
    json file = shipped_;
    c.edit(file);
    std::vector<world_content::CharacterDef> defs;
    std::string error;
    EXPECT_FALSE(Read(file, defs, error));
    EXPECT_NE(error.find("characters.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
