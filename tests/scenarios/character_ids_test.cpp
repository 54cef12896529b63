// Saved unlocks and the pick follow a character's id, not its shown name: the real game on a
// copy of its assets whose roster was edited, with preferences saved before the edit.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/ui_label.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "tests/support/game_fixture.h"
#include "tests/support/ui_driver.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CharacterIdsTest : public GameSceneTest {
 protected:
  // The fixture boots only in Start, once the test has said how the roster differs.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rockfall-ids-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    originalAssets_ = Assets::Root();
  }
  void TearDown() override {
    GameSceneTest::TearDown();
    Assets::SetRoot(originalAssets_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Boots the game on the shipped assets with Dash's entry changed by `editDash`;
  // `beforeBoot` seeds the preferences.
  void Start(const std::function<void(json&)>& editDash, std::function<void()> beforeBoot) {
    const fs::path assets = dir_ / "assets";
    fs::copy(originalAssets_, assets, fs::copy_options::recursive);
    json j = json::parse(ReadText(assets / "characters.json"));
    for (json& c : j["characters"])
      if (c["id"] == "Dash") editDash(c);
    fs::remove(assets / "characters.json");
    std::ofstream(assets / "characters.json") << j.dump();
    Assets::SetRoot(assets.string());
    beforeBoot_ = std::move(beforeBoot);
    GameSceneTest::SetUp();
  }
  void BeforeBoot() override {
    if (beforeBoot_) beforeBoot_();
  }

  // The shop's slot of the character shown as `name`: its state text once the page is shown.
  static std::string SlotState(const std::string& name) {
    if (!Scene::FindByName("Shop")->IsActive()) Press("CharactersButton");
    RunFrames(1);
    SceneObject* slot = Scene::FindByName("Slot_Character " + name);
    if (!slot) return "(no slot)";
    if (slot->FindChild("Locked")->IsActiveSelf()) return "(locked)";
    return slot->FindChild("State")->GetComponent<Label>()->text;
  }
  static std::string InPlay() { return CurrentPlayer()->Object().SourceTemplate()->Name(); }

  fs::path dir_;
  std::string originalAssets_;
  std::function<void()> beforeBoot_;
};

const int32_t kDashNumber = Template::IdOf("Character Dash");

TEST_F(CharacterIdsTest, ARenamedCharacterStaysUnlockedAndPicked) {
  Start([](json& dash) { dash["name"] = "Dasher"; },
        [] {
          // Bought and picked while it was called Dash.
          GlobalValue::UnlockCharacter(kDashNumber);
          GlobalValue::SetPickedCharacter(kDashNumber);
        });
  if (HasFatalFailure()) return;
  EXPECT_EQ(InPlay(), "Character Dasher");
  EXPECT_EQ(SlotState("Dasher"), "Picked");
  EXPECT_EQ(SlotState("Rocky"), "Choose");
}

// A roster written before characters had ids keys them by name, as it did then, and says so.
TEST_F(CharacterIdsTest, ACharacterWithoutAnIdIsKeyedByItsNameAsBefore) {
  LogCapture log;
  Start([](json& dash) { dash.erase("id"); },
        [] {
          GlobalValue::UnlockCharacter(kDashNumber);
          GlobalValue::SetPickedCharacter(kDashNumber);
        });
  if (HasFatalFailure()) return;
  EXPECT_EQ(InPlay(), "Character Dash");
  EXPECT_EQ(SlotState("Dash"), "Picked");
  EXPECT_TRUE(log.ContainsSubstring("'Dash' has no id")) << "the designer is told";
}

// A file saved while characters were keyed by their name, read by a roster where Dash's id is
// not its name: the unlock and the pick move to the id's key, through the store, and that file
// then reads back the same.
TEST_F(CharacterIdsTest, APrefsFileKeyedByTheNameMigratesOnLoad) {
  const fs::path prefs = dir_ / "prefs.json";
  const std::string legacyKey = GlobalValue::UnlockKey(kDashNumber);
  std::ofstream(prefs) << json{{"GemsAll", {{"type", "int"}, {"value", 7}}},
                               {legacyKey, {{"type", "int"}, {"value", 1}}},
                               {"PickedCharacter", {{"type", "int"}, {"value", kDashNumber}}}}
                              .dump();
  Start([](json& dash) { dash["id"] = "dash"; }, [&] { LocalPrefs::Open(prefs.string()); });
  if (HasFatalFailure()) return;
  EXPECT_EQ(InPlay(), "Character Dash");
  EXPECT_EQ(SlotState("Dash"), "Picked");

  ASSERT_TRUE(LocalPrefs::Flush());
  const std::string written = ReadText(prefs);
  const json stored = json::parse(written);
  const int32_t own = Template::IdOf("Character dash");
  EXPECT_EQ(stored.at(GlobalValue::UnlockKey(own)).at("value"), 1) << written;
  EXPECT_EQ(stored.at("PickedCharacter").at("value"), own) << written;
  EXPECT_FALSE(stored.contains(legacyKey)) << written;
  EXPECT_EQ(stored.at("GemsAll").at("value"), 7) << written;

  // The next launch reads the migrated file as it is.
  LocalPrefs::Close();
  LocalPrefs::Open(prefs.string());
  Boot();
  if (HasFatalFailure()) return;
  EXPECT_EQ(InPlay(), "Character Dash");
  EXPECT_EQ(SlotState("Dash"), "Picked");
  ASSERT_TRUE(LocalPrefs::Flush());
  EXPECT_EQ(ReadText(prefs), written);
}

}  // namespace
