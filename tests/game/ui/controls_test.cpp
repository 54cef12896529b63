/*
 * Checks two controls used during a run: the panel that sells a speed boost and a shield for gems,
 * and the tap area with its hint. BuySpeed and BuyShield take the gems and start the effect on the
 * player within the call, whereas labels, buttons and visibility follow the wallet, player and
 * game state at the next frame. Tests therefore change the state, run a frame and then read the
 * panel. The wallet and the tap event are static, so the fixtures reset them.
 */
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/player/shield_item.h"
#include "game/player/speed_item.h"
#include "game/ui/action_ui.h"
#include "game/ui/controller_ui.h"
#include "tests/support/engine_fixture.h"

namespace {

// Registered once per process and reused by later tests. The 3 s and the factor 2 are what the
// boost checks below count on.
const Template* SpeedPickUp() {
  static const Template* t = Templates::Add("Controls Test Speed", [](SceneObject& root) {
    auto* item = root.AddComponent<SpeedItem>();
    item->mulSpeed = 2;
    item->time = 3;
  });
  return t;
}

const Template* ShieldPickUp() {
  static const Template* t = Templates::Add(
      "Controls Test Shield", [](SceneObject& root) { root.AddComponent<ShieldItem>()->time = 4; });
  return t;
}

class ControlsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GlobalValue::ResetInMemory();
    player = Make("Hero").AddComponent<Player>();
    gm = Make("GameManager").AddComponent<GameManager>();

    SceneObject& canvas = Make("Canvas");
    canvas.AddComponent<Canvas>();
    SceneObject& panel = Make("ActionUI", &canvas);
    // The panel stays inactive while it is put together, so ActionUI finds its prices, buttons and
    // templates in place when it wakes.
    panel.SetActive(false);
    panel.AddComponent<UiRect>()->Place({1, 0}, {400, 200}, {-20, 20});
    group = panel.AddComponent<FadeGroup>();
    anim = panel.AddComponent<Animator>();
    action = panel.AddComponent<ActionUI>();
    action->price_speed = {3, 5};
    action->price_shield = {4, 6, 9};
    action->but_speed = MakeButton(panel, "SpeedButton");
    action->but_shield = MakeButton(panel, "ShieldButton");
    action->price_speed_txt = Make("SpeedPrice", &panel).AddComponent<Label>();
    action->price_shield_txt = Make("ShieldPrice", &panel).AddComponent<Label>();
    action->speedItemPrefab = SpeedPickUp();
    action->shieldItemPrefab = ShieldPickUp();
    panel.SetActive(true);
    Frames(2);
  }
  void TearDown() override {
    GlobalValue::ResetInMemory();
    EngineTest::TearDown();
  }

  static Button* MakeButton(SceneObject& panel, const std::string& name) {
    SceneObject& o = Make(name, &panel);
    o.AddComponent<UiRect>()->Place({0.5f, 0.5f}, {100, 100});
    o.AddComponent<UiImage>();
    return o.AddComponent<Button>();
  }
  // Sets the state directly instead of going through the game's start; the frame lets the panel
  // react to it.
  void Playing() {
    gm->State = GameState::Playing;
    Frames(1);
  }

  Player* player = nullptr;
  GameManager* gm = nullptr;
  FadeGroup* group = nullptr;
  Animator* anim = nullptr;
  ActionUI* action = nullptr;
};

// The speed list is 3, 5: the wallet goes 30, 27, 22, 17, and the third purchase, past the end of
// the list, costs the last price again. The shield keeps its own position in its list, so it still
// starts at 4 after three speed purchases.
TEST_F(ControlsTest, PricesClimbOnePurchaseAtATimeAndStayAtTheLast) {
  GlobalValue::SetGemsAll(30);
  Playing();
  EXPECT_EQ(action->price_speed_txt->text, "3");
  EXPECT_EQ(action->price_shield_txt->text, "4");

  action->BuySpeed();
  EXPECT_EQ(GlobalValue::GemsAll(), 27);
  EXPECT_TRUE(player->isBoostingSpeed);
  EXPECT_FLOAT_EQ(player->multipleSpeed, 2);
  Frames(1);
  EXPECT_EQ(action->price_speed_txt->text, "5");
  // Outlasts the 3 s boost, so the next purchase doesn't meet one that is still running.
  RunSeconds(3.1f);
  action->BuySpeed();
  RunSeconds(3.1f);
  action->BuySpeed();
  EXPECT_EQ(GlobalValue::GemsAll(), 27 - 5 - 5);  // a, then b, then b again
  EXPECT_EQ(action->CurrentPriceSpeed(), 5);

  action->BuyShield();
  EXPECT_TRUE(player->usingShield);
  EXPECT_EQ(GlobalValue::GemsAll(), 17 - 4);
  EXPECT_EQ(action->CurrentPriceShield(), 6);
}

// The first prices are 3 and 4, so 2 gems are short for both and 4 gems pay for either. Each
// power-up blocks only its own button.
TEST_F(ControlsTest, ButtonsNeedGemsAndNoRunningPowerUp) {
  GlobalValue::SetGemsAll(2);
  Playing();
  EXPECT_FALSE(action->but_speed->interactable);
  EXPECT_FALSE(action->but_shield->interactable);

  GlobalValue::SetGemsAll(4);
  Frames(1);
  EXPECT_TRUE(action->but_speed->interactable);
  EXPECT_TRUE(action->but_shield->interactable);  // exactly the price is enough

  GlobalValue::SetGemsAll(100);
  action->BuySpeed();
  Frames(1);
  EXPECT_FALSE(action->but_speed->interactable);  // boosting
  EXPECT_TRUE(action->but_shield->interactable);
  action->BuyShield();
  Frames(1);
  EXPECT_FALSE(action->but_shield->interactable);  // shielded
  // Longer than the 4 s shield and the 3 s boost. The 93 gems left also cover the raised prices of
  // 5 and 6, so both buttons come back.
  RunSeconds(4.1f);
  EXPECT_TRUE(action->but_speed->interactable);
  EXPECT_TRUE(action->but_shield->interactable);
}

// Calling the methods directly bypasses the disabled buttons, so the purchase itself has to check
// the balance. A refused one must also leave the price at its first step.
TEST_F(ControlsTest, APurchaseNeverTakesTheWalletBelowZero) {
  GlobalValue::SetGemsAll(2);
  Playing();
  action->BuySpeed();  // e.g. a click that arrives after the balance dropped
  action->BuyShield();
  EXPECT_EQ(GlobalValue::GemsAll(), 2);
  EXPECT_FALSE(player->isBoostingSpeed);
  EXPECT_EQ(action->CurrentPriceSpeed(), 3);
}

TEST_F(ControlsTest, ThePanelShowsOnlyWhilePlaying) {
  EXPECT_FALSE(anim->GetBool("isShow"));  // menu
  EXPECT_EQ(group->alpha, 0);
  EXPECT_FALSE(group->interactable);
  EXPECT_FALSE(group->blocksInput);  // taps pass through to the tap area

  Playing();
  EXPECT_TRUE(anim->GetBool("isShow"));
  // Long enough for the fade to finish; until then alpha may lie between 0 and 1.
  RunSeconds(0.5f);
  EXPECT_EQ(group->alpha, 1);
  EXPECT_TRUE(group->interactable);

  gm->State = GameState::Pause;
  Time::SetScale(0);
  Frames(1);
  EXPECT_FALSE(anim->GetBool("isShow"));
  // Input is cut at the first frame of hiding, without waiting for the fade, so a panel on its way
  // out takes no clicks.
  EXPECT_FALSE(group->interactable);
  RunSeconds(0.5f);  // hides in real time, though the game stands still
  EXPECT_EQ(group->alpha, 0);

  for (GameState s : {GameState::GameOver, GameState::Success, GameState::Menu}) {
    gm->State = s;
    Frames(1);
    EXPECT_FALSE(anim->GetBool("isShow"));
  }
}

class TapAreaTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneObject& area = Make("TapArea");
    // Kept inactive until txt is set, so that the hint can be hidden on activation, which the test
    // expects before any frame has run.
    area.SetActive(false);
    hint = &Make("Hint", &area);
    controller = area.AddComponent<ControllerUI>();
    controller->txt = hint;
    area.SetActive(true);
  }
  // The handler added by the test refers to a local variable; left in the static event it would be
  // called after that variable is gone.
  void TearDown() override {
    ControllerUI::onClick->Clear();
    EngineTest::TearDown();
  }

  SceneObject* hint = nullptr;
  ControllerUI* controller = nullptr;
};

TEST_F(TapAreaTest, TheHintShowsFromTheRunStartUntilTheFirstTap) {
  EXPECT_FALSE(hint->IsActiveSelf());
  controller->IPlay();
  EXPECT_TRUE(hint->IsActiveSelf());
  int taps = 0;
  ControllerUI::onClick->Add(this, [&taps] { ++taps; });
  controller->Turn();
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(hint->IsActiveSelf());
  // The hint is brought back first, so the check proves that the end of a run hides it even
  // without a tap.
  controller->IPlay();
  controller->IGameOver();
  EXPECT_FALSE(hint->IsActiveSelf());
  controller->IOnRespawn();
  EXPECT_FALSE(hint->IsActiveSelf());  // a continue does not show it again

  ControllerUI::onClick->Clear();
  controller->Turn();  // nobody listening: only hides the hint
  EXPECT_EQ(taps, 1);
}

}  // namespace
