// The bot in the real game scene: it gets through every screen a run can show, taking the
// ways on that a player would, and it plays the field well enough to bank gems.
#include "game/autoplay/auto_player.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/ui/menu_manager.h"
#include "tests/support/game_fixture.h"

namespace {

// Shared steps for driving the bot through the real scene. A derived fixture picks the starting
// gems through startGems_, which has to be set before BeforeBoot copies it into GlobalValue.
class AutoPlayerTest : public GameSceneTest {
 protected:
  void BeforeBoot() override { GlobalValue::SetGemsAll(startGems_); }
  int32_t startGems_ = 0;
  // The holder is kept across scene loads because a restart switches scenes, and the bot must
  // survive that with its counters intact. The fixed default seed lets a failing run be repeated.
  AutoPlayer& AddBot(uint64_t seed = 11) {
    SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
    KeepAcrossLoads(holder);
    AutoPlayer* bot = holder.AddComponent<AutoPlayer>();
    bot->options.seed = seed;
    return *bot;
  }
  static bool On(const SceneObject* o) { return o && o->IsActive(); }
  static MenuManager& Menu() { return *MenuManager::Instance; }
  // The time limit becomes a frame count, cut to a whole number, so it measures game steps and not
  // wall-clock time.
  static bool RunUntil(const std::function<bool()>& pred, float seconds) {
    return Engine::RunUntil(pred, static_cast<int>(seconds / kGameDt), kGameDt);
  }
  // The null check comes first because this is also polled while scenes are switched, when there
  // may be no manager to ask.
  static bool Playing() { return GameManager::Instance && Gm().State == GameState::Playing; }
  // A death the bot cannot dodge.
  static void Kill() {
    // A failed ASSERT returns from this helper alone; the calling test carries on with the failure
    // recorded.
    ASSERT_NE(CurrentPlayer(), nullptr);
    Gm().godMode = false;
    CurrentPlayer()->KillPlayer();
    ASSERT_EQ(Gm().State, GameState::GameOver);
  }
};

TEST_F(AutoPlayerTest, ClosesTheShopAndThePauseThenPlays) {
  AutoPlayer& bot = AddBot();
  // The bot is held off so that it cannot press anything before the shop is open.
  bot.SetEnabled(false);
  ASSERT_TRUE(Press("ShopButton"));
  ASSERT_TRUE(On(Menu().Shop));
  bot.SetEnabled(true);
  ASSERT_TRUE(RunUntil([] { return !On(Menu().Shop); }, 5)) << "the shop stayed open";
  ASSERT_TRUE(RunUntil(Playing, 5)) << "Play was not pressed";
  Gm().godMode = true;
  ASSERT_TRUE(Press("PauseButton"));
  ASSERT_EQ(Gm().State, GameState::Pause);
  EXPECT_TRUE(RunUntil(Playing, 5)) << "the pause was not resumed";
  // Resuming from the pause continues the same run, so the count stays at one.
  EXPECT_EQ(bot.Stats().runsStarted, 1);
}

TEST_F(AutoPlayerTest, GetsThroughTheFirstWaveBankingGems) {
  AutoPlayer& bot = AddBot();
  ASSERT_TRUE(RunUntil(Playing, 5));
  int32_t banked = 0;
  // The first wave is slow and sparse: a decent player lives through it with gems banked.
  RunUntil(
      [&] {
        // The highest value is kept, so the total survives if the counter drops before the loop
        // ends.
        if (GameManager::Instance) banked = std::max(banked, Gm().GemsCollect);
        return !Playing() || bot.CurrentRun().seconds >= 30;
      },
      40);
  // The loop also ends on a death or at its 40 s limit, so its result is ignored and these checks
  // tell which case it was.
  EXPECT_TRUE(Playing()) << "died " << bot.CurrentRun().seconds << " s into the first wave";
  EXPECT_GE(bot.CurrentRun().seconds, 30);
  EXPECT_GE(banked, 2);
  EXPECT_EQ(GlobalValue::GemsAll(), banked) << "a fresh wallet holds what was banked";
}

TEST_F(AutoPlayerTest, GivesUpARunWhoseCharacterLeftTheField) {
  AutoPlayer& bot = AddBot();
  ASSERT_TRUE(RunUntil(Playing, 5));
  RunSeconds(1);
  CurrentPlayer()->Object().SetPosition({12, -20, 0});  // off the field: it can never die
  // The count is read once the run is under way, so a later rise can only come from leaving it.
  const int switches = Scenes::SwitchCount();
  ASSERT_TRUE(RunUntil([switches] { return Scenes::SwitchCount() > switches; }, 10))
      << "the bot did not restart the run from the pause panel";
  EXPECT_EQ(bot.Stats().leftField, 1);
  EXPECT_EQ(bot.Stats().abandoned, 1);
  EXPECT_TRUE(RunUntil(Playing, 3)) << "the restarted scene plays at once";
}

class AutoPlayerWithGemsTest : public AutoPlayerTest {
 protected:
  // Ten gems are exactly what the continue costs in the test below, which leaves the wallet at 0.
  AutoPlayerWithGemsTest() { startGems_ = 10; }
};

TEST_F(AutoPlayerWithGemsTest, ContinuesWithGemsWhenNoAdIsReady) {
  AutoPlayer& bot = AddBot();
  ASSERT_TRUE(RunUntil(Playing, 5));
  Kill();
  // Read after the death, to show that dying itself takes no gems.
  const int32_t gems = GlobalValue::GemsAll();
  ASSERT_EQ(gems, 10);
  ASSERT_TRUE(RunUntil([] { return On(Menu().Continue); }, 5));
  ASSERT_TRUE(RunUntil(Playing, 3)) << "the offer was not taken";
  EXPECT_TRUE(Gm().isUsedContinue);
  EXPECT_EQ(GlobalValue::GemsAll(), gems - 10);
  EXPECT_EQ(bot.Stats().continuesGems, 1);
  EXPECT_EQ(bot.Stats().continuesAd, 0);
}

TEST_F(AutoPlayerWithGemsTest, DeclinesWhenItMayNotPayThenRestarts) {
  AutoPlayer& bot = AddBot();
  bot.options.continueWithGems = false;
  ASSERT_TRUE(RunUntil(Playing, 5));
  Kill();
  const int switches = Scenes::SwitchCount();
  ASSERT_TRUE(RunUntil([] { return On(Menu().Continue); }, 5));
  // Menu() dereferences the instance, so the predicate checks it first.
  ASSERT_TRUE(RunUntil([] { return MenuManager::Instance && On(Menu().GameOver); }, 3))
      << "the offer was not declined";
  EXPECT_EQ(bot.Stats().continueSkips, 1);
  EXPECT_EQ(bot.Stats().runsFinished, 1);
  // Both conditions are needed: the count alone could rise while the new scene still shows its
  // menu.
  ASSERT_TRUE(RunUntil([switches] { return Scenes::SwitchCount() > switches && Playing(); }, 5))
      << "the game-over panel's restart was not pressed";
  // One more frame gives the bot a turn in the restarted scene before its counters are read.
  RunFrames(1);
  EXPECT_EQ(bot.Stats().restarts, 1);
  EXPECT_EQ(bot.Stats().runsStarted, 2);
}

TEST_F(AutoPlayerTest, EndsItsRunAtTheGameOverPanelWhenToldTo) {
  AutoPlayer& bot = AddBot();
  bot.options.continueWithGems = false;
  bot.options.restartAfterGameOver = false;
  std::vector<AutoPlayerRun> ends;
  bot.onRunEnd = [&](const AutoPlayerRun& r) { ends.push_back(r); };
  ASSERT_TRUE(RunUntil(Playing, 5));
  RunSeconds(2);
  Kill();
  // Ten seconds leave ample time for an unwanted restart or a second report, so one entry in ends
  // shows that neither happened.
  RunSeconds(10);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].finished);
  EXPECT_EQ(ends[0].wave, 1);
  // The run lasted about 2 s before the kill; 1.5 leaves some slack.
  EXPECT_GT(ends[0].seconds, 1.5f);
  EXPECT_TRUE(On(Menu().GameOver)) << "it should have stayed on the panel";
}

}  // namespace
