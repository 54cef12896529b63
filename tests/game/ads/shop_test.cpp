/*
 * Checks the shop popup, its pages and the message for missing coins on small scene objects built
 * by hand. Visibility is read from a FadeGroup's alpha and its two input flags, and clicks are
 * counted in the audio log of started voices. SetUp therefore empties that log and gives the sound
 * manager a clip of its own before a test acts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/audio.h"
#include "engine/ui.h"
#include "game/presentation/sound_manager.h"
#include "game/ui/not_enough_coins.h"
#include "game/ui/shop_manager.h"
#include "game/ui/shop_menu_popup_ui.h"
#include "tests/support/engine_fixture.h"

namespace {

class ShopTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Audio::ClearStarted();
    // Static, because SetUp runs for each test while the clip needs registering just once per
    // process.
    static const SoundClip* click =
        SoundClips::Add({"shop_test_click", std::vector<float>(64, 0.1f)});
    Make("SoundManager").AddComponent<SoundManager>()->soundClick = click;
    Frames(1);
  }

  static int Clicks() {
    const auto& started = Audio::Started();
    return static_cast<int>(
        std::count_if(started.begin(), started.end(),
                      [](const StartedVoice& v) { return v.clip == "shop_test_click"; }));
  }

  // Shown and Hidden each demand all three values, so a group at alpha 0.5 is neither.
  static bool Shown(const FadeGroup& g) { return g.alpha == 1 && g.interactable && g.blocksInput; }
  static bool Hidden(const FadeGroup& g) {
    return g.alpha == 0 && !g.interactable && !g.blocksInput;
  }
};

TEST_F(ShopTest, HideClicksTwiceAndOnlyShowBringsThePopupBack) {
  SceneObject& shop = Make("Shop");
  auto* group = shop.AddComponent<FadeGroup>();
  auto* popup = shop.AddComponent<ShopMenuPopupUI>();
  EXPECT_EQ(ShopMenuPopupUI::instance, popup);
  EXPECT_TRUE(popup->isOpen);
  EXPECT_TRUE(Shown(*group));

  LogCapture log;
  ShopMenuPopupUI::Hide();
  EXPECT_EQ(Clicks(), 2);
  EXPECT_TRUE(log.Contains("HIDE SHOP"));
  EXPECT_FALSE(popup->isOpen);
  EXPECT_FALSE(shop.IsActiveSelf());

  // Activating the object is not the same as opening the shop: the group stays hidden and isOpen
  // stays false until Show() is called.
  shop.SetActive(true);
  Frames(2);
  EXPECT_TRUE(Hidden(*group));
  EXPECT_FALSE(popup->isOpen);

  ShopMenuPopupUI::Show();
  EXPECT_TRUE(Shown(*group));
  EXPECT_TRUE(popup->isOpen);
}

TEST_F(ShopTest, ASecondPopupRemovesItself) {
  SceneObject& first = Make("Shop");
  first.AddComponent<FadeGroup>();
  auto* popup = first.AddComponent<ShopMenuPopupUI>();
  SceneObject& second = Make("Shop2");
  second.AddComponent<FadeGroup>();
  second.AddComponent<ShopMenuPopupUI>();
  // Holds without a frame in between: the later popup removes its whole object while it is being
  // added, and instance stays with the first.
  EXPECT_TRUE(second.IsDestroyed());
  EXPECT_EQ(ShopMenuPopupUI::instance, popup);
}

TEST_F(ShopTest, PagesShowOneAtATimeAndEverySwitchClicks) {
  SceneObject& shop = Make("Shop");
  auto* tabs = shop.AddComponent<ShopManager>();
  FadeGroup* characters = Make("Characters", &shop).AddComponent<FadeGroup>();
  FadeGroup* gems = Make("Gems", &shop).AddComponent<FadeGroup>();
  tabs->canvasGroups = {characters, gems};
  // A half-faded start makes the Hidden check below prove that the manager set the group itself.
  gems->alpha = 0.5f;
  Frames(1);
  EXPECT_TRUE(Shown(*characters));
  EXPECT_TRUE(Hidden(*gems));

  tabs->SwichPanel(gems);
  EXPECT_TRUE(Hidden(*characters));
  EXPECT_TRUE(Shown(*gems));
  tabs->SwichPanel(gems);  // already shown
  EXPECT_TRUE(Shown(*gems));
  FadeGroup* stranger = Make("Stranger").AddComponent<FadeGroup>();
  tabs->SwichPanel(stranger);
  EXPECT_TRUE(Shown(*gems));
  // Three calls give three clicks: the page already shown and the group outside the list click
  // too, though neither changes the page. Showing the first page at the start adds none.
  EXPECT_EQ(Clicks(), 3);
}

TEST_F(ShopTest, NotEnoughCoinsStartsClosed) {
  SceneObject& root = Make("NotEnoughCoins");
  auto* message = root.AddComponent<NotEnoughCoins>();
  SceneObject& panel = Make("Panel", &root);
  message->Panel = &panel;
  // Panel is assigned after the component is added, so it is this frame that closes it.
  Frames(1);
  EXPECT_EQ(NotEnoughCoins::Instance, message);
  EXPECT_FALSE(panel.IsActiveSelf());
  message->ShowUp();
  EXPECT_TRUE(panel.IsActiveSelf());
  message->Close();
  EXPECT_FALSE(panel.IsActiveSelf());
}

}  // namespace
