/*
 * Boots the game for a test and checks that it came up. SetUp clears engine and global state,
 * registers the content and calls Boot last, so whatever BeforeBoot seeds is not wiped by those
 * resets. Boot then runs frames until the game scene and its manager exist, and one more for the
 * controller's start-up. Its assertions leave Boot itself on failure and mark the test as failed.
 */
#include "tests/support/game_fixture.h"

#include "content/content.h"
#include "engine/audio.h"
#include "game/core/character_container.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "tests/support/ui_driver.h"

void GameSceneTest::SetUp() {
  EngineTest::SetUp();
  GlobalValue::ResetInMemory();
  Audio::ClearStarted();
  RegisterContent();
  Boot();
}

void GameSceneTest::TearDown() {
  EngineTest::TearDown();
  GlobalValue::ResetInMemory();
}

void GameSceneTest::Boot() {
  BeforeBoot();
  ASSERT_TRUE(Scenes::Load("boot"));
  const bool up = Engine::RunUntil(
      [] { return Engine::ActiveScene().Name() == "demo" && GameManager::Instance; }, 300, kGameDt);
  ASSERT_TRUE(up) << "the boot scene did not load the game scene (active: '"
                  << Engine::ActiveScene().Name() << "')";
  // The scene went live at the end of the last frame; its controller starts up in the next:
  // listeners registered, the placeholder replaced by a copy of the picked character.
  const GameManager& gm = *GameManager::Instance;
  // Taken before the extra frame, because afterwards gm.Player should point to the copy; comparing
  // ids shows that the swap took place. 0 stands for no placeholder.
  const uint32_t placeholderId = gm.Player ? gm.Player->Object().Id() : 0;
  Frames(1, kGameDt);
  ASSERT_NE(GameManager::Instance, nullptr);
  // With no character to pick there is nothing to spawn, so the swap is not checked.
  const bool canSpawn = gm.characterList && gm.characterList->GetPlayer();
  if (canSpawn) {
    ASSERT_NE(gm.Player, nullptr) << "the start-up left no character";
    ASSERT_NE(gm.Player->Object().Id(), placeholderId)
        << "the start-up did not replace the placeholder character";
  }
}

bool GameSceneTest::Press(const std::string& name) { return PressButton(name, kGameDt); }

GameManager& GameSceneTest::Gm() { return *GameManager::Instance; }

::Player* GameSceneTest::CurrentPlayer() {
  return GameManager::Instance ? GameManager::Instance->Player : nullptr;
}
