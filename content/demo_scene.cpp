#include "content/content.h"
#include "engine/camera.h"
#include "game/core/character_container.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"

void BuildDemoScene(Scene& scene) {
  DemoRefs refs;

  // The controller first, so every piece built below can reach it through refs. Nothing goes
  // live before the whole builder has run, so the roster is filled before its creation step
  // and the placeholder character exists when the controller looks for it.
  SceneObject& gm = scene.CreateObject("GameManager");
  auto* manager = gm.AddComponent<GameManager>();
  auto* roster = gm.AddComponent<CharacterContainer>();
  roster->defaultPlayer = DefaultCharacter();
  roster->listPlayers = CharacterRoster();
  // Before anything reads them: unlocks and the pick saved under an older key.
  GlobalValue::MigrateCharacterKeys(roster->listPlayers);
  refs.gameManager = &gm;

  SceneObject& cam = scene.CreateObject("Main Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {-0.35f, 0, -10};
  cam.AddComponent<Camera>()->size = 1.43f;  // the menu view; the glide to play widens it
  refs.camera = &cam;

  BuildWorld(scene, refs);
  BuildPresentation(scene, refs);
  BuildUi(scene, refs);
  BuildServices(scene, refs);
  BuildAds(scene, refs);

  manager->Backgrounds = refs.backgrounds;
}
