// The menus of the real game scene, played through their buttons.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/local_prefs.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "engine/ui.h"
#include "engine/ui_rect.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/spawn_item_helper.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/player.h"
#include "game/presentation/floating_text.h"
#include "game/presentation/floating_text_manager.h"
#include "game/presentation/sound_manager.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/menu_manager.h"
#include "game/ui/timer_ui.h"
#include "tests/support/game_fixture.h"
#include "tests/support/ui_driver.h"

namespace {

class MenuScenarioTest : public GameSceneTest {
 protected:
  static bool Shown(const char* name) {
    SceneObject* o = Scene::FindByName(name);
    return o && o->IsActive();
  }
  static MenuManager& Menu() { return *MenuManager::Instance; }
  static std::string Text(const char* name) {
    SceneObject* o = Scene::FindByName(name);
    Label* l = o ? o->GetComponent<Label>() : nullptr;
    return l ? l->text : "<no label " + std::string(name) + ">";
  }
  // The panels the menu manager switches, by object name, that are on now.
  static std::vector<std::string> PanelsOn() {
    std::vector<std::string> on;
    for (const char* p : {"StartUI", "HUD", "GameOver", "Pause", "Continue", "Shop"})
      if (Shown(p)) on.push_back(p);
    return on;
  }
  static bool PanelShowsActions() {
    return Scene::FindByName("ActionUI")->GetComponent<Animator>()->GetBool("isShow");
  }

  // Rocks must not decide these runs: the character dies only when a test kills it.
  void StartRun() {
    ASSERT_TRUE(Press("PlayButton"));
    Gm().godMode = true;
  }
  void Kill() {
    ASSERT_NE(CurrentPlayer(), nullptr);
    Gm().godMode = false;
    CurrentPlayer()->KillPlayer();
    Gm().godMode = true;
    ASSERT_EQ(Gm().State, GameState::GameOver);
  }
  // Presses a restart or home button and waits for the reload it asks for, and its start-up.
  void PressAndWaitForReload(const std::string& button) {
    PressAndWaitForSceneSwitch(button);
    RunFrames(3);
    ASSERT_NE(GameManager::Instance, nullptr);
  }
  // Presses the button and waits until the reloaded scene is live (the load may end in the
  // press's own frame); the next frame is its first.
  static void PressAndWaitForSceneSwitch(const std::string& button) {
    const int switches = Scenes::SwitchCount();
    ASSERT_TRUE(Press(button));
    ASSERT_TRUE(
        Engine::RunUntil([switches] { return Scenes::SwitchCount() > switches; }, 120, kGameDt));
  }
  static TimeLeaderboardManager& Tracker() { return *TimeLeaderboardManager::Instance(); }
};

using Names = std::vector<std::string>;

TEST_F(MenuScenarioTest, AFreshStartShowsTheStartMenu) {
  EXPECT_EQ(PanelsOn(), (Names{"StartUI"}));
  EXPECT_EQ(Gm().State, GameState::Menu);
  EXPECT_TRUE(Shown("TapArea"));
  EXPECT_TRUE(Shown("ActionUI"));  // switched on, but hidden by its animation
  EXPECT_FALSE(PanelShowsActions());
  EXPECT_FLOAT_EQ(Camera::Main()->size, 1.43f);
}

TEST_F(MenuScenarioTest, PlayStartsARunWithTheHud) {
  StartRun();
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_EQ(PanelsOn(), (Names{"HUD"}));
  EXPECT_TRUE(Shown("TapHint"));
  RunSeconds(1.1f);
  EXPECT_EQ(Text("WaveText"), "Wave 1");
  EXPECT_EQ(Text("GemsText"), "x0");
  EXPECT_EQ(Text("TimerText"), "00:01");
  EXPECT_TRUE(PanelShowsActions());
  EXPECT_FLOAT_EQ(Camera::Main()->size, 3.6f);
  EXPECT_FLOAT_EQ(Camera::Main()->Object().Position().x, -0.35f);

  GlobalValue::SetGemsAll(25);
  RunFrames(1);
  EXPECT_EQ(Text("GemsText"), "x25");
}

// The hint shows from Play until the first tap, while the camera pulls back from the
// character: the words never lie over it.
TEST_F(MenuScenarioTest, TheTapHintKeepsClearOfTheCharacter) {
  StartRun();
  const SceneObject* hint = Scene::FindByName("TapHint");
  const UiRect::Rect words = UiRect::RectOf(*hint);
  for (int frame = 0; frame < 60 && hint->IsActive(); ++frame, RunFrames(1)) {
    SCOPED_TRACE(frame);
    std::vector<SpriteView*> sprites;
    CurrentPlayer()->Object().FindAllInChildren(sprites);
    ASSERT_FALSE(sprites.empty());
    for (const SpriteView* sprite : sprites) {
      if (!sprite->picture || !sprite->IsActiveAndEnabled() || sprite->color.a < 0.01f) continue;
      const SpriteView::Rect b = sprite->WorldBounds();
      const Vec2 lo = Camera::Main()->WorldToScreen({b.min.x, b.min.y, 0});
      const Vec2 hi = Camera::Main()->WorldToScreen({b.max.x, b.max.y, 0});
      const bool apart = hi.x < words.min.x || lo.x > words.max.x || hi.y < words.min.y ||
                         lo.y > words.max.y;
      EXPECT_TRUE(apart) << "the character at (" << lo.x << ", " << lo.y << ")-(" << hi.x << ", "
                         << hi.y << ") under the hint at (" << words.min.x << ", " << words.min.y
                         << ")-(" << words.max.x << ", " << words.max.y << ")";
    }
  }
  EXPECT_TRUE(hint->IsActive());  // still there after two seconds without a tap
}

TEST_F(MenuScenarioTest, PausingTwiceReturnsToExactlyTheRun) {
  StartRun();
  RunSeconds(1);
  ASSERT_TRUE(Press("PauseButton"));
  EXPECT_EQ(Gm().State, GameState::Pause);
  EXPECT_EQ(Time::Scale(), 0);
  EXPECT_TRUE(Shown("Pause"));
  EXPECT_TRUE(Shown("HUD"));  // the pause panel lies over the HUD
  EXPECT_TRUE(Menu().timerUI->IsPaused());
  const float clock = Menu().timerUI->GetCurrentTime();
  RunSeconds(1);
  EXPECT_EQ(Menu().timerUI->GetCurrentTime(), clock);
  EXPECT_FALSE(PanelShowsActions());

  ASSERT_TRUE(Press("ResumeButton"));
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_TRUE(Menu().timerUI->IsRunning());
  EXPECT_FALSE(Menu().timerUI->IsPaused());
  if (TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance()) {
    EXPECT_TRUE(tracker->IsTrackingTime());
    EXPECT_FALSE(tracker->IsPaused());
  }
  RunSeconds(0.5f);
  EXPECT_GT(Menu().timerUI->GetCurrentTime(), clock);

  // The keys do the same: P pauses, Esc resumes.
  UiInput::KeyPressed("P");
  RunFrames(1);
  EXPECT_EQ(Gm().State, GameState::Pause);
  UiInput::KeyPressed("Esc");
  RunFrames(1);
  EXPECT_EQ(Gm().State, GameState::Playing);
}

TEST_F(MenuScenarioTest, TheFirstDeathOffersAContinueTwoSecondsLaterTheSecondEndsTheRun) {
  GlobalValue::SetGemsAll(10);
  StartRun();
  RunSeconds(1);
  Kill();
  EXPECT_EQ(PanelsOn(), Names{});
  RunSeconds(2);  // 2 s of game time: slow motion stretches it a little
  EXPECT_EQ(PanelsOn(), Names{});
  RunSeconds(0.6f);
  EXPECT_EQ(PanelsOn(), (Names{"Continue"}));
  EXPECT_EQ(Text("CountdownText"), "3");
  RunSeconds(1.1f);
  EXPECT_EQ(Text("CountdownText"), "2");

  ASSERT_TRUE(Press("ContinueGemsButton"));
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_EQ(PanelsOn(), (Names{"HUD"}));
  RunSeconds(1);

  LogCapture log;
  Kill();
  RunSeconds(2);
  EXPECT_EQ(PanelsOn(), Names{});
  EXPECT_FALSE(log.Contains("ShowGameoverPanel"));
  RunSeconds(0.6f);
  EXPECT_EQ(PanelsOn(), (Names{"GameOver"}));
  EXPECT_EQ(log.Count("ShowGameoverPanel"), 1);
}

TEST_F(MenuScenarioTest, DecliningTheContinueShowsTheGameOverPanel) {
  StartRun();
  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  EXPECT_EQ(PanelsOn(), (Names{"GameOver"}));
}

TEST_F(MenuScenarioTest, RestartPlaysAtOnceAndHomeReturnsToTheStartMenu) {
  StartRun();
  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  PressAndWaitForReload("GameOverRestartButton");
  EXPECT_EQ(Gm().State, GameState::Playing);  // no press needed
  EXPECT_EQ(PanelsOn(), (Names{"HUD"}));
  EXPECT_FALSE(Gm().isUsedContinue);

  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  PressAndWaitForReload("GameOverHomeButton");
  EXPECT_EQ(Gm().State, GameState::Menu);
  EXPECT_EQ(PanelsOn(), (Names{"StartUI"}));
  EXPECT_FLOAT_EQ(Camera::Main()->size, 1.43f);
}

TEST_F(MenuScenarioTest, RestartAndHomeFromThePausePanelPlayAtFullSpeed) {
  StartRun();
  ASSERT_TRUE(Press("PauseButton"));
  PressAndWaitForReload("RestartButton");
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_FALSE(Shown("Pause"));
  const float clock = Menu().timerUI->GetCurrentTime();
  RunSeconds(0.5f);
  EXPECT_GT(Menu().timerUI->GetCurrentTime(), clock);

  ASSERT_TRUE(Press("PauseButton"));
  PressAndWaitForReload("HomeButton");
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_EQ(Gm().State, GameState::Menu);
  EXPECT_EQ(PanelsOn(), (Names{"StartUI"}));
}

// The HUD clock counts the whole run: nothing stops it, neither a level change (the HUD is hidden
// for its length) nor a death, until the scene reloads.
TEST_F(MenuScenarioTest, TheRunClockKeepsCountingThroughALevelChangeAndADeath) {
  GlobalValue::SetGemsAll(10);
  StartRun();
  ASSERT_TRUE(Engine::RunUntil([] { return SpawnItemManager::Instance->CurentWave() == 2; },
                               static_cast<int>(60 / kGameDt), kGameDt));
  RunSeconds(1);
  // Both clocks started with the run and count scaled time; the tracker never stops in play.
  EXPECT_NEAR(Menu().timerUI->GetCurrentTime(), Tracker().GetCurrentSessionTime(), 0.05f);

  Kill();
  const float atDeath = Menu().timerUI->GetCurrentTime();
  RunSeconds(2.6f);
  ASSERT_EQ(PanelsOn(), (Names{"Continue"}));
  EXPECT_GT(Menu().timerUI->GetCurrentTime(), atDeath + 1.9f);
  ASSERT_TRUE(Press("ContinueGemsButton"));
  RunFrames(1);
  EXPECT_EQ(Text("TimerText"), TimerUI::FormatClock(Menu().timerUI->GetCurrentTime(), true));
}

// Pausing and going home leaves nothing behind: the next run from the menu is timed, stored
// and shown.
TEST_F(MenuScenarioTest, ARunStartedAfterPauseAndHomeIsTimed) {
  StartRun();
  RunSeconds(1);
  ASSERT_TRUE(Press("PauseButton"));
  PressAndWaitForReload("HomeButton");
  ASSERT_EQ(Gm().State, GameState::Menu);

  StartRun();
  RunSeconds(3);
  EXPECT_TRUE(Tracker().IsTrackingTime());
  EXPECT_FALSE(Tracker().IsPaused());
  EXPECT_NEAR(Tracker().GetCurrentSessionTime(), 3, 0.05f);
  Kill();
  EXPECT_NEAR(LocalPrefs::GetFloat(TimeLeaderboardManager::BEST_TIME_KEY, 0), 3, 0.05f);
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  EXPECT_EQ(Text("CurrentTimeText"), "00:03");
}

// After a continue the best time is still the time to the first death, while the run went on:
// the game-over panel shows both, labelled, and says why they differ.
TEST_F(MenuScenarioTest, TheGameOverPanelShowsTheRunAndTheFirstLife) {
  GlobalValue::SetGemsAll(10);
  StartRun();
  RunSeconds(3.1f);
  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueGemsButton"));
  RunSeconds(4);
  Kill();
  const float run = Menu().timerUI->GetCurrentTime();
  ASSERT_GT(run, 9);
  RunSeconds(2.6f);
  ASSERT_EQ(PanelsOn(), (Names{"GameOver"}));
  EXPECT_EQ(Text("RunTimeCaption"), "THIS RUN");
  EXPECT_EQ(Text("RunTimeText"), TimerUI::FormatClock(run, true));
  EXPECT_EQ(Text("CurrentTimeCaption"), "FIRST LIFE");
  EXPECT_EQ(Text("CurrentTimeText"), "00:03");
  EXPECT_EQ(Text("BestTimeText"), "00:03");
  EXPECT_TRUE(Shown("FirstLifeNote"));

  // A run without a continue has one life: the note stays away.
  PressAndWaitForReload("GameOverRestartButton");
  Gm().godMode = true;
  RunSeconds(1.1f);
  Kill();
  RunSeconds(2.6f);
  ASSERT_TRUE(Press("ContinueSkipButton"));
  EXPECT_EQ(Text("RunTimeText"), "00:01");
  EXPECT_EQ(Text("CurrentTimeText"), "00:01");
  EXPECT_FALSE(Shown("FirstLifeNote"));
}

// A press of Play in the very first frame of a reloaded scene (before the start-up routine has
// resumed) starts one run, which every listener hears.
TEST_F(MenuScenarioTest, PlayPressedInTheFirstFrameStartsOneRun) {
  StartRun();
  ASSERT_TRUE(Press("PauseButton"));
  PressAndWaitForSceneSwitch("HomeButton");
  LogCapture log;
  Audio::ClearStarted();
  // Tapped where the button is: until the menu's start-up shows the start menu in this frame,
  // the panels lie as built.
  TapAt(UiRect::RectOf(*Scene::FindByName("PlayButton")).Center(), kGameDt);
  RunSeconds(1);
  ASSERT_EQ(Gm().State, GameState::Playing);
  EXPECT_EQ(log.Count("TimeLeaderboardManager: Started tracking time"), 1);
  int waveSounds = 0;
  for (const StartedVoice& v : Audio::Started())
    if (v.clip == SoundManager::Instance->soundWave->name) ++waveSounds;
  EXPECT_EQ(waveSounds, 1);
  // The spawner heard the start: rocks fall.
  EXPECT_TRUE(Engine::RunUntil([] { return Scene::FindWithTag("Asteroid 1") != nullptr; },
                               static_cast<int>(10 / kGameDt), kGameDt));
}

TEST_F(MenuScenarioTest, TheTogglesSurviveRestartAndHome) {
  ASSERT_TRUE(Press("MusicToggle"));
  ASSERT_TRUE(Press("SoundToggle"));
  EXPECT_FALSE(GlobalValue::isMusic);
  EXPECT_FALSE(GlobalValue::isSound);
  // Off reads two ways: the icon greyed, and a slash over it.
  const auto tintedOff = [](const char* toggle) {
    const SceneObject* button = Scene::FindByName(toggle);
    const UiImage* icon = button->FindChild("Icon")->GetComponent<UiImage>();
    const bool greyed = icon->color == MenuManager::Instance->colorOff;
    EXPECT_EQ(button->FindChild("OffMark")->IsActive(), greyed) << toggle;
    return greyed;
  };
  EXPECT_TRUE(tintedOff("MusicToggle"));

  StartRun();
  ASSERT_TRUE(Press("PauseButton"));
  EXPECT_TRUE(tintedOff("PauseMusicToggle"));
  // The pause panel's toggles take the start menu's keys.
  UiInput::KeyPressed("M");
  RunFrames(1);
  EXPECT_TRUE(GlobalValue::isMusic);
  UiInput::KeyPressed("M");
  RunFrames(1);
  EXPECT_FALSE(GlobalValue::isMusic);
  PressAndWaitForReload("RestartButton");
  EXPECT_FALSE(GlobalValue::isMusic);
  EXPECT_FALSE(GlobalValue::isSound);
  ASSERT_TRUE(Press("PauseButton"));
  EXPECT_TRUE(tintedOff("PauseSoundToggle"));
  PressAndWaitForReload("HomeButton");
  EXPECT_FALSE(GlobalValue::isMusic);
  EXPECT_FALSE(GlobalValue::isSound);
  EXPECT_TRUE(tintedOff("MusicToggle"));
  EXPECT_TRUE(tintedOff("SoundToggle"));

  ASSERT_TRUE(Press("MusicToggle"));
  EXPECT_TRUE(GlobalValue::isMusic);
  EXPECT_FALSE(tintedOff("MusicToggle"));
}

TEST_F(MenuScenarioTest, TheShopUnlocksAndPicksCharactersFromTheStartMenu) {
  GlobalValue::SetGemsAll(40);
  ASSERT_TRUE(Press("CharactersButton"));
  EXPECT_TRUE(Shown("Shop"));

  // A fresh install: the default character is the one in play, and its slot says so.
  const auto state = [](const char* slot) {
    return Scene::FindByName(slot)->FindChild("State")->GetComponent<Label>()->text;
  };
  RunFrames(1);
  const Template* before = CurrentPlayer()->Object().SourceTemplate();
  EXPECT_EQ(before->Name(), "Character Rocky");
  EXPECT_EQ(GlobalValue::PickedCharacter(), 0);
  EXPECT_EQ(state("Slot_Character Rocky"), "Picked");
  EXPECT_EQ(state("Slot_Character Dash"), "UNLOCK");
  ASSERT_TRUE(Press("Slot_Character Dash"));  // unlocks for exactly its price
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  RunFrames(1);
  EXPECT_EQ(state("Slot_Character Dash"), "Choose");
  ASSERT_TRUE(Press("Slot_Character Dash"));  // picks it
  RunFrames(1);
  EXPECT_EQ(state("Slot_Character Dash"), "Picked");
  EXPECT_EQ(state("Slot_Character Rocky"), "Choose");
  EXPECT_NE(CurrentPlayer()->Object().SourceTemplate(), before);
  EXPECT_EQ(CurrentPlayer()->Object().SourceTemplate()->Name(), "Character Dash");
  EXPECT_EQ(Scene::FindByName("HeadImage")->GetComponent<UiImage>()->picture,
            Pictures::Find("head_dash"));

  ASSERT_TRUE(Press("Slot_Character Guardian"));  // too few gems: the ad prompt opens
  EXPECT_TRUE(Shown("AskWatch"));
  ASSERT_TRUE(Press("AskCloseButton"));
  EXPECT_FALSE(Shown("AskWatch"));

  ASSERT_TRUE(Press("GemsTab"));
  EXPECT_EQ(Text("GemBalanceText"), "x0");
  UiInput::KeyPressed("Space");  // the start menu under the shop takes no keys
  RunFrames(1);
  EXPECT_EQ(Gm().State, GameState::Menu);
  ASSERT_TRUE(Press("CloseShopButton"));
  EXPECT_FALSE(Shown("Shop"));
  EXPECT_TRUE(Shown("StartUI"));

  // The shop button (or its key) opens it on the gem page.
  UiInput::KeyPressed("G");
  RunFrames(1);
  const auto pageShown = [](const char* page) {
    return Scene::FindByName(page)->GetComponent<FadeGroup>()->alpha == 1;
  };
  EXPECT_TRUE(pageShown("GemsPage"));
  EXPECT_FALSE(pageShown("CharactersPage"));
  ASSERT_TRUE(Press("CloseShopButton"));

  // The pick stays for the next scene.
  ASSERT_TRUE(Press("PlayButton"));
  ASSERT_TRUE(Press("PauseButton"));
  PressAndWaitForReload("HomeButton");
  EXPECT_EQ(CurrentPlayer()->Object().SourceTemplate()->Name(), "Character Dash");
}

TEST_F(MenuScenarioTest, PowerUpsAreBoughtFromTheHud) {
  GlobalValue::SetGemsAll(30);
  StartRun();
  RunSeconds(0.5f);  // the panel slides in
  ASSERT_TRUE(Press("SpeedButton"));
  EXPECT_TRUE(CurrentPlayer()->isBoostingSpeed);
  ASSERT_TRUE(Press("ShieldButton"));
  EXPECT_TRUE(CurrentPlayer()->usingShield);
  EXPECT_EQ(GlobalValue::GemsAll(), 30 - 5 - 8);
  EXPECT_EQ(Scene::FindByName("SpeedButton")->FindChild("Price")->GetComponent<Label>()->text,
            "10");
}

TEST_F(MenuScenarioTest, BankedGemsRiseOverTheWorldInTheHudCanvas) {
  StartRun();
  FloatingTextManager::Instance->ShowText("+3 GEMS", {-5, -2}, Color::White());
  FloatingText* label = nullptr;
  for (SceneObject* c : Menu().Object().Children())
    if (auto* t = c->GetComponent<FloatingText>(); t && c->IsActive()) label = t;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->floatingText->text, "+3 GEMS");
  RunSeconds(2);
  EXPECT_FALSE(label->Object().IsActive());  // gone by itself
}

TEST_F(MenuScenarioTest, ACaveRockBlocksTheThrowZone) {
  SceneObject* area = Scene::FindByName("RockBlockArea");
  SceneObject* zone = Scene::FindByName("TriggerThrow");
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(Scene::FindByName("BlockRock")->GetComponent<SpawnItemHelper>()->Items.empty());
  StartRun();
  SceneObject* rock = SpawnSystemHelper::GetNextObject(Templates::Find("Rock Small"), true);
  ASSERT_NE(rock, nullptr);
  rock->SetPosition(area->Position() + Vec3{0, 1, 0});
  RunSeconds(1);
  EXPECT_FALSE(zone->IsActiveSelf());
  EXPECT_TRUE(Shown("BlockRock"));
  RunSeconds(4.5f);
  EXPECT_TRUE(zone->IsActiveSelf());
  EXPECT_FALSE(Shown("BlockRock"));
}

}  // namespace
