// The real binary on a damaged copy of its assets: without its levels or characters the game
// cannot be played, so it stops at start with one message naming the file and the JSON path
// and a non-zero exit code, in bounded time; a broken picture only draws a placeholder.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/scenarios/rockfall_process.h"

namespace {

namespace fs = std::filesystem;
using rockfall_process::RockfallProcessTest;
using rockfall_process::RunResult;

class BrokenAssetsTest : public RockfallProcessTest {
 protected:
  BrokenAssetsTest() : RockfallProcessTest("assets") {}

  // A fresh copy of the game's assets, damaged by `damage`.
  fs::path Assets(const std::function<void(const fs::path&)>& damage) {
    const fs::path copy = dir_ / "assets";
    fs::remove_all(copy);
    fs::copy(fs::canonical(fs::path(ROCKFALL_EXE).parent_path() / "assets"), copy,
             fs::copy_options::recursive);
    damage(copy);
    return copy;
  }

  RunResult Run(const fs::path& assets, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--frames", "30", "--data-dir", Path("data")};
    args.insert(args.end(), more.begin(), more.end());
    return Rockfall(args, 60, {"ROCKFALL_ASSETS=" + assets.string()});
  }
};

void Put(const fs::path& p, const std::string& text) {
  fs::remove(p);
  std::ofstream(p) << text;
}

// The shipped characters with the first one's `field` set to `value` (JSON text).
std::function<void(const fs::path&)> CharacterField(const std::string& field,
                                                    const std::string& value) {
  return [=](const fs::path& a) {
    nlohmann::json j = nlohmann::json::parse(rockfall_process::ReadFile(a / "characters.json"));
    j["characters"][0][field] = nlohmann::json::parse(value);
    Put(a / "characters.json", j.dump());
  };
}

TEST_F(BrokenAssetsTest, AMissingOrMalformedRequiredAssetStopsTheGameNamingFileAndField) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> mentions;
  };
  const std::vector<Case> cases = {
      // No levels at all: most likely no assets there, which the message says.
      {"no levels.json", [](const fs::path& a) { fs::remove(a / "levels.json"); },
       {"assets are not in", "no levels.json there"}},
      {"levels.json cut short", [](const fs::path& a) { Put(a / "levels.json", "{\"levels\": ["); },
       {"cannot start", "levels.json", "parse error"}},
      {"no level", [](const fs::path& a) { Put(a / "levels.json", R"({"levels": []})"); },
       {"cannot start", "levels.json", "(/levels) must hold at least one level"}},
      {"a level field of the wrong type",
       [](const fs::path& a) { Put(a / "levels.json", R"({"levels": [{"activeTime": "x"}]})"); },
       {"cannot start", "levels.json", "(/levels/0/activeTime)"}},
      // Opening a FIFO to read it would wait for a writer for ever.
      {"a FIFO as levels.json",
       [](const fs::path& a) {
         fs::remove(a / "levels.json");
         ASSERT_EQ(mkfifo((a / "levels.json").c_str(), 0644), 0);
       },
       {"cannot start", "levels.json: not a regular file"}},
      {"no characters.json", [](const fs::path& a) { fs::remove(a / "characters.json"); },
       {"cannot start", "characters.json: missing"}},
      {"no character",
       [](const fs::path& a) { Put(a / "characters.json", R"({"characters": []})"); },
       {"cannot start", "characters.json", "(/characters) must hold at least one character"}},
      {"an empty id", CharacterField("id", R"("")"),
       {"cannot start", "characters.json", "(/characters/0/id) must not be empty"}},
      // Two characters would share one unlock.
      {"two characters with one id", CharacterField("id", R"("Dash")"),
       {"cannot start", "characters.json",
        "(/characters/1/id) 'Dash' is already the id of /characters/0"}},
      {"no field.json", [](const fs::path& a) { fs::remove(a / "field.json"); },
       {"cannot start", "field.json: missing"}},
      {"a field with no spawn point",
       [](const fs::path& a) {
         nlohmann::json j = nlohmann::json::parse(rockfall_process::ReadFile(a / "field.json"));
         j["spawnXs"] = nlohmann::json::array();
         Put(a / "field.json", j.dump());
       },
       {"cannot start", "field.json", "(/spawnXs) must hold at least one spawn point"}},
      {"no pictures.json", [](const fs::path& a) { fs::remove(a / "pictures.json"); },
       {"cannot start", "pictures.json: missing"}},
      {"no items.json", [](const fs::path& a) { fs::remove(a / "items.json"); },
       {"cannot start", "items.json: missing"}},
      {"a gem of unknown art",
       [](const fs::path& a) {
         nlohmann::json j = nlohmann::json::parse(rockfall_process::ReadFile(a / "items.json"));
         j["gems"][2]["picture"] = "gem_pink";
         Put(a / "items.json", j.dump());
       },
       {"cannot start", "items.json", "(/gems/2/picture) unknown picture 'gem_pink'"}},
      {"a boost of no number",
       [](const fs::path& a) {
         nlohmann::json j = nlohmann::json::parse(rockfall_process::ReadFile(a / "items.json"));
         j["speedItem"]["mulSpeed"] = "fast";
         Put(a / "items.json", j.dump());
       },
       {"cannot start", "items.json", "(/speedItem/mulSpeed) must be a number, but is string"}},
      {"no rocks.json", [](const fs::path& a) { fs::remove(a / "rocks.json"); },
       {"cannot start", "rocks.json: missing"}},
      {"a rock kind naming an unknown effect",
       [](const fs::path& a) {
         nlohmann::json j = nlohmann::json::parse(rockfall_process::ReadFile(a / "rocks.json"));
         j["rocks"][1]["destroyFXAir"] = "Rock Fog";
         Put(a / "rocks.json", j.dump());
       },
       {"cannot start", "rocks.json", "(/rocks/1/destroyFXAir) unknown template 'Rock Fog'"}},
      {"a picture name of the wrong type", CharacterField("picture", "3"),
       {"cannot start", "characters.json", "(/characters/0/picture) type must be string"}},
      {"a volume out of range", CharacterField("runSoundVolume", "2"),
       {"cannot start", "characters.json",
        "(/characters/0/runSoundVolume) must be between 0 and 1"}},
      // A float beyond int: converting it unchecked is undefined.
      {"a price beyond any int", CharacterField("price", "1e300"),
       {"cannot start", "characters.json", "(/characters/0/price)", "whole number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(Assets(c.damage));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const std::string& m : c.mentions)
      EXPECT_NE(r.output.find(m), std::string::npos) << m << "\n" << r.output;
    EXPECT_EQ(r.output.find("scene 'boot'"), std::string::npos) << "no game was started";
  }
}

// Art has a placeholder: a picture that cannot be read is drawn as one, said once, and the
// frame is drawn all the same.
TEST_F(BrokenAssetsTest, AFifoInPlaceOfAPictureIsDrawnAsAPlaceholder) {
  const fs::path assets = Assets([](const fs::path& a) {
    fs::remove(a / "art" / "ground.svg");
    ASSERT_EQ(mkfifo((a / "art" / "ground.svg").c_str(), 0644), 0);
  });
  const RunResult r = Run(assets, {"--screenshot", Path("shot.png")});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("ground.svg: not a regular file"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(Path("shot.png")));
}

// SDL cannot make a window or a frame of any size: --window says where the limit is.
TEST_F(BrokenAssetsTest, AWindowBeyondTheCapIsRefusedSayingTheCap) {
  const RunResult r = Rockfall({"--headless", "--frames", "2", "--data-dir", Path("data"),
                                "--window", "30000x30000", "--screenshot", Path("big.png")},
                               60);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("at most 8192x8192"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(Path("big.png")));
}

}  // namespace
