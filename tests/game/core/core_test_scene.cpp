/*
 * Registers a scene builder and loads it, so that the controller's tests can start from a known
 * set of objects. The builder stays registered, so a restart builds the same scene again with the
 * same options. Listeners join in different ways: B adds itself in OnStart, A waits to be found by
 * the controller, and Hidden is inactive and should be passed over.
 */
#include "tests/game/core/core_test_scene.h"

#include "engine/physics.h"
#include "game/core/character_container.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"

void Recorder::OnStart() {
  if (addSelfOnStart && GameManager::Instance) GameManager::Instance->AddListener(this);
}

// The template is added on the first call and the same pointer is returned afterwards, so tests
// can compare a spawned character's source by address.
const Template* CoreTestCharacter() {
  static const Template* t = Templates::Add("Core Test Character", [](SceneObject& root) {
    auto* body = root.AddComponent<Body>();
    body->gravityScale = 0;
    body->fixedRotation = true;
    root.AddComponent<Player>();
  });
  return t;
}

void LoadCoreScene(const CoreSceneOptions& options) {
  const Template* character = CoreTestCharacter();
  // The options are captured by value because the builder can run again on a reload, after the
  // caller's object is gone.
  Scenes::Register("core-test", 7, [options, character](Scene& scene) {
    SceneObject& gmObj = scene.CreateObject("GameManager");
    auto* gm = gmObj.AddComponent<GameManager>();
    gm->useSlowMotionDie = options.useSlowMotionDie;
    if (options.withRoster) {
      auto* roster = gmObj.AddComponent<CharacterContainer>();
      roster->defaultPlayer = character;
      roster->listPlayers = {character};
    }
    for (int i = 0; i < 3; ++i) {
      SceneObject& bg = scene.CreateObject("Background " + std::to_string(i));
      gm->Backgrounds.push_back(&bg);
    }

    // The placeholder stands where every spawned character will be created, turned a little
    // so that the copies' rotation can be told from the default.
    SceneObject& placeholder = scene.CreateObject("Placeholder");
    placeholder.localPosition = options.placeholderPosition;
    placeholder.localRotation = Quat::FromY(180);
    auto* body = placeholder.AddComponent<Body>();
    body->gravityScale = 0;
    body->fixedRotation = true;
    placeholder.AddComponent<Player>();

    SceneObject& a = scene.CreateObject("A");
    a.AddComponent<Recorder>()->name = "A";
    SceneObject& hidden = scene.CreateObject("Hidden");
    hidden.AddComponent<Recorder>()->name = "Hidden";
    hidden.SetActive(false);
    SceneObject& b = scene.CreateObject("B");
    auto* rb = b.AddComponent<Recorder>();
    rb->name = "B";
    rb->addSelfOnStart = true;
  });
  Scenes::Load("core-test");
}
