// GameManager: the one controller of a run in the game scene. Holds the state, replaces the
// placeholder character by a copy of the picked one, and broadcasts every state change to the
// registered listeners. The reactions live in the listeners, the decisions in the callers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/game_state.h"
#include "game/core/i_listener.h"

class Player;
class CharacterContainer;
class GameCharacter;

class GameManager : public Component {
 public:
  static inline PerWorld<GameManager*> Instance;

  bool godMode = false;
  bool useSlowMotionDie = true;
  GameState State = GameState::Menu;
  std::vector<SceneObject*> Backgrounds;
  ::Player* Player = nullptr;
  Vec3 playerFirstPosition;
  bool isUsedContinue = false;
  std::vector<IListener*> listeners;
  std::vector<SceneObject*> listEnemyChasingPlayer;
  int32_t GemsCollect = 0;
  CharacterContainer* characterList = nullptr;
  int32_t Point = 0;
  int32_t Coin = 0;

  void StartGame();
  void Pause();
  void UnPause();
  void GameOver();
  void Continues();
  void GameFinish();
  void NextLevelListener();
  void NextBackground(int pos);
  void SpawnPlayer();
  void RestartGame();
  void AddListener(IListener* listener);
  void RemoveListener(IListener* listener);
  void AddChasingEnemy(SceneObject* obj);
  void RemoveChasingEnemy(SceneObject* obj);
  int32_t ChasingEnemy() const;
  float GetClosestEnemyChasing() const;
  void AddPoint(int addpoint, Vec3 position);

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  Routine StartUpCo();
  Routine SlowMotionCo();
  template <class Fn>
  void Broadcast(Fn fn);
  // The list keeps plain pointers; each entry's alive token (null for a listener that is no
  // scene component) lets a broadcast skip a listener whose object was freed.
  void AppendListener(IListener* listener);
  void EraseListenerAt(size_t index);
  // A freed listener's entry stays until a broadcast drops it, and a new object may be made at
  // its address: by pointer, only entries whose object lives count. npos when there is none.
  size_t FindLiveListener(const IListener* listener) const;
  bool EntryDead(size_t index) const;
  std::vector<std::shared_ptr<const bool>> listenerAlive_;
  // The current character as core knows it (Player is the same component, by its own type).
  void SetCharacter(GameCharacter* character);
  GameCharacter* character_ = nullptr;
};
