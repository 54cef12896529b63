/*
 * Takes characters from the menu slots to the player in the scene. A click on a slot unlocks or
 * picks and stores the result in GlobalValue, CharacterContainer turns the stored id into a
 * template, and GameManager spawns that template. Build runs the frames in which the spawn
 * happens, so gems, unlocks and picks that the launch should find are stored before it. Clicks
 * then act at once on wallet, lock and character, while a slot's text follows a frame later.
 */
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/core/character_container.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/ui/main_menu_chracter_choose.h"
#include "tests/support/engine_fixture.h"

namespace {

// The values are captured by copy because the builder can run long after this function has
// returned, whenever the character is spawned.
const Template* Character(const char* name, int32_t price, bool owned, float speed, bool shield) {
  return Templates::Add(name, [=](SceneObject& root) {
    auto* p = root.AddComponent<Player>();
    p->price = price;
    p->unlockDefault = owned;
    p->speed = speed;
    p->shieldOnStart = shield;
  });
}

// Keeps the lock object next to its slot for the checks; both are owned by the scene.
struct Slot {
  MainMenu_ChracterChoose* slot;
  SceneObject* locked;
};

class RosterTest : public EngineTest {
 protected:
  // Three cases: owned from the start, for sale with a shield, and for sale at a higher price
  // without one.
  void SetUp() override {
    EngineTest::SetUp();
    GlobalValue::ResetInMemory();
    scout = Character("Roster Scout", 0, true, 35, false);
    tank = Character("Roster Tank", 25, false, 28.5f, true);
    runner = Character("Roster Runner", 40, false, 45, false);
  }
  void TearDown() override {
    GlobalValue::ResetInMemory();
    EngineTest::TearDown();
  }

  // The game flow controller with the roster on its object, plus one slot per character.
  void Build() {
    SceneObject& gmObj = Make("GameManager");
    // Inactive until the list and the default are filled in, since the manager asks the roster for
    // the character to spawn.
    gmObj.SetActive(false);
    roster = gmObj.AddComponent<CharacterContainer>();
    roster->defaultPlayer = scout;
    roster->listPlayers = {scout, tank, runner};
    gm = gmObj.AddComponent<GameManager>();
    gmObj.SetActive(true);
    SceneObject& menu = Make("Characters");
    // Same reason as above: a slot wakes with its template, labels and lock object already
    // assigned.
    menu.SetActive(false);
    for (const Template* t : roster->listPlayers) {
      SceneObject& o = Make("Slot_" + t->Name(), &menu);
      Slot s{o.AddComponent<MainMenu_ChracterChoose>(), &Make("Locked", &o)};
      s.slot->CharacterPrefab = t;
      s.slot->ButImage = o.AddComponent<UiImage>();
      s.slot->pricetxt = Make("Price", &o).AddComponent<Label>();
      s.slot->speedTxt = Make("Speed", &o).AddComponent<Label>();
      s.slot->shieldTxt = Make("Shield", &o).AddComponent<Label>();
      s.slot->state = Make("State", &o).AddComponent<Label>();
      s.slot->state->text = "UNLOCK";
      s.slot->Locked = s.locked;
      slots.push_back(s);
    }
    menu.SetActive(true);
    Frames(2);  // the controller spawns the character at the end of its first frame
  }
  // Names the character by the template it was made from, or null before the spawn. Two spawns of
  // one template look alike here, so tests that rule out a respawn compare the object's address
  // instead.
  const Template* Spawned() const {
    return gm->Player ? gm->Player->Object().SourceTemplate() : nullptr;
  }
  static const std::string& State(const Slot& s) { return s.slot->state->text; }

  const Template* scout = nullptr;
  const Template* tank = nullptr;
  const Template* runner = nullptr;
  CharacterContainer* roster = nullptr;
  GameManager* gm = nullptr;
  std::vector<Slot> slots;
};

TEST_F(RosterTest, FirstLaunchSpawnsTheDefaultAndPicksNothing) {
  Build();
  EXPECT_EQ(Spawned(), scout);
  EXPECT_EQ(GlobalValue::PickedCharacter(), 0);

  // Nothing is stored, yet the default is the character in play: its slot says so, and a
  // click on it only clicks.
  EXPECT_EQ(State(slots[0]), "Picked");
  EXPECT_EQ(slots[0].slot->ButImage->color, Color::Yellow());
  SceneObject* current = &gm->Player->Object();
  slots[0].slot->OnClick();
  Frames(1);
  EXPECT_EQ(&gm->Player->Object(), current);
  EXPECT_EQ(GlobalValue::PickedCharacter(), 0);
  EXPECT_FALSE(slots[0].locked->IsActiveSelf());
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(scout->Id()));
  // Neither is unlocked by default, unlike the scout, so both keep their lock and show a price.
  for (size_t i : {1u, 2u}) {
    EXPECT_TRUE(slots[i].locked->IsActiveSelf());
    EXPECT_EQ(State(slots[i]), "UNLOCK");  // the scene's text while locked
    EXPECT_EQ(slots[i].slot->state->color, Color::Yellow());
  }
  EXPECT_EQ(slots[1].slot->pricetxt->text, "25");
  EXPECT_EQ(slots[1].slot->speedTxt->text, "28.5");
  EXPECT_EQ(slots[1].slot->shieldTxt->text, "1");
  EXPECT_EQ(slots[0].slot->speedTxt->text, "35");
  EXPECT_EQ(slots[0].slot->shieldTxt->text, "0");
}

// Takes two clicks: the first spends 25 of 25 gems and only unlocks, the second picks and swaps
// the player. The price itself must be enough, so the wallet may end at 0.
TEST_F(RosterTest, UnlockWithExactlyThePriceThenPickSwapsTheCharacterOnTheMenu) {
  GlobalValue::SetGemsAll(25);
  Build();
  slots[1].slot->OnClick();
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(tank->Id()));
  EXPECT_FALSE(slots[1].locked->IsActiveSelf());
  EXPECT_EQ(Spawned(), scout);  // owned, not picked yet
  Frames(1);
  EXPECT_EQ(State(slots[1]), "Choose");

  LogCapture log;
  slots[1].slot->OnClick();
  EXPECT_EQ(GlobalValue::PickedCharacter(), tank->Id());
  EXPECT_TRUE(log.Contains("Set new player successfully: Roster Tank"));
  EXPECT_EQ(Spawned(), tank);  // swapped at once
  Frames(1);
  EXPECT_EQ(State(slots[1]), "Picked");
  EXPECT_EQ(slots[1].slot->ButImage->color, Color::Yellow());
  EXPECT_EQ(State(slots[0]), "Choose");
  // The swap also publishes the new character's values: the tank's shield and its speed of 28.5.
  EXPECT_TRUE(GlobalValue::characterShield);
  EXPECT_FLOAT_EQ(GlobalValue::characterSpeed, 28.5f);

  // The picked slot again: only the click, no new character.
  SceneObject* current = &gm->Player->Object();
  slots[1].slot->OnClick();
  Frames(1);
  EXPECT_EQ(&gm->Player->Object(), current);
}

// One gem short of the runner's price of 40: wallet, slot and stored unlock must all stay as they
// were.
TEST_F(RosterTest, TooFewGemsChangesNothing) {
  GlobalValue::SetGemsAll(39);
  Build();
  slots[2].slot->OnClick();
  EXPECT_EQ(GlobalValue::GemsAll(), 39);
  EXPECT_FALSE(slots[2].slot->IsUnlocked());
  EXPECT_TRUE(slots[2].locked->IsActiveSelf());
  EXPECT_FALSE(GlobalValue::CheckUnlockCharacter(runner->Id()));
}

// The runner is unlocked beforehand, so one click picks it. In GameOver the choice is stored but
// the character in the scene is left alone.
TEST_F(RosterTest, APickAfterDeathWaitsForTheNextScene) {
  GlobalValue::UnlockCharacter(runner->Id());
  Build();
  gm->State = GameState::GameOver;
  slots[2].slot->OnClick();
  EXPECT_EQ(GlobalValue::PickedCharacter(), runner->Id());
  EXPECT_EQ(Spawned(), scout);
}

// The pick is stored before the scene is built and is honoured although this test never unlocks
// the runner.
TEST_F(RosterTest, TheStoredPickComesBackWithTheScene) {
  GlobalValue::SetPickedCharacter(runner->Id());
  Build();
  EXPECT_EQ(roster->GetPlayer(), runner);
  EXPECT_EQ(Spawned(), runner);
}

// The two cases differ: a stored id that matches nobody falls back to the default without an
// error, while an explicit pick of a template outside listPlayers is logged and refused.
TEST_F(RosterTest, UnknownPicksFallBackQuietlyOrLogAnError) {
  GlobalValue::SetPickedCharacter(12345);  // a character no longer in the roster
  LogCapture log;
  Build();
  EXPECT_EQ(roster->GetPlayer(), scout);
  EXPECT_EQ(log.CountAt(LogLevel::Error), 0);

  // Makes a valid pick first, so that the check at the end can tell a kept pick from a fall back
  // to the scout.
  roster->SetPickCharacter(tank);
  roster->SetPickCharacter(Character("Roster Stranger", 1, false, 1, false));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "No player! Please place the player prefab to CharacterContainer"));
  EXPECT_EQ(roster->GetPlayer(), tank);  // the earlier pick stays
}

}  // namespace
