/*
 * Holds the run's state and passes its changes on: methods that announce a new state store it
 * first, so a listener that looks at it sees the new value. Creation finds the placed character
 * and keeps its position; after the first end of frame the start-up routine registers the scene's
 * listeners and swaps that character for a copy of a roster template. StartGame and Continues make
 * the same swap before they broadcast, so the fresh character hears the call. The listeners and
 * their alive tokens are parallel vectors, matched by index.
 */
#include "game/core/game_manager.h"

#include <string>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/core/character_container.h"
#include "game/core/cues.h"
#include "game/core/game_character.h"

namespace {

constexpr size_t kListenerRoom = 64;

// The first component of an object that takes broadcasts.
IListener* FirstListenerOf(const SceneObject& o) {
  for (const auto& c : o.Components())
    if (auto* l = dynamic_cast<IListener*>(c.get())) return l;
  return nullptr;
}

bool ActiveSelfChain(const SceneObject& o) {
  // Each parent's own switch is read up to the root, so one switched-off ancestor is enough for
  // false.
  for (const SceneObject* p = &o; p; p = p->Parent())
    if (!p->IsActiveSelf()) return false;
  return true;
}

// The character placed in the scene. The scene's objects go live one after another, so one
// built after the controller is not live yet when the controller is created: look at what is
// switched on in the scene rather than at what is already live.
GameCharacter* FindPlacedCharacter() {
  for (const auto& o : Engine::ActiveScene().Objects()) {
    if (o->IsDestroyed() || !ActiveSelfChain(*o)) continue;
    if (auto* c = o->GetComponent<GameCharacter>()) return c;
  }
  return nullptr;
}

}  // namespace

void GameManager::OnCreate() {
  Instance = this;
  State = GameState::Menu;
  listEnemyChasingPlayer.clear();
  SetCharacter(FindPlacedCharacter());
  listeners.clear();
  listenerAlive_.clear();
  // Room for every listener a scene has, so a continue's new character joins without growing.
  listeners.reserve(kListenerRoom);
  listenerAlive_.reserve(kListenerRoom);
  characterList = GetComponent<CharacterContainer>();
  // Every later copy is placed here, so a respawn returns to the starting point rather than to
  // where the character fell.
  if (character_) playerFirstPosition = character_->Object().Position();
  // A fresh game scene always starts unpaused: restart and home may be pressed on the pause
  // panel, and the reload would otherwise inherit its time scale of 0.
  Time::SetScale(1);
}

void GameManager::OnStart() { StartRoutine(StartUpCo()); }

void GameManager::OnDestroy() {
  // A manager created since then may already hold the slot; its pointer must stay.
  if (Instance == this) Instance = nullptr;
}

Routine GameManager::StartUpCo() {
  NextBackground(0);
  co_await EndOfFrame();
  // Listeners of the kept scene (the ads controller) hear the game's states too.
  for (IListener* l : Scene::FindAll<IListener>()) AddListener(l);
  // Comes after the scan: if that registered the placed character, SpawnPlayer takes the entry out
  // again and puts the copy's in.
  SpawnPlayer();
}

template <class Fn>
void GameManager::Broadcast(Fn fn) {
  // Walk the live list by index; a freed listener is skipped and dropped afterwards.
  bool anyDead = false;
  // The size is read again on each turn, so a listener appended by a callback is reached in this
  // same broadcast, and an index stays usable when the vector grows.
  for (size_t i = 0; i < listeners.size(); ++i) {
    // The public list can be changed without the tokens. When the lengths differ, an index no
    // longer pairs the two, and every entry is treated as live.
    const bool tracked = listenerAlive_.size() == listeners.size();
    if (tracked && listenerAlive_[i] && !*listenerAlive_[i]) {
      anyDead = true;
      continue;
    }
    if (IListener* l = listeners[i]) fn(*l);
  }
  // Goes from the back, so an erase moves only entries already checked: with dead ones at 1 and 3,
  // 3 goes first and 1 is still in its place.
  if (anyDead && listenerAlive_.size() == listeners.size())
    for (size_t i = listeners.size(); i-- > 0;)
      if (listenerAlive_[i] && !*listenerAlive_[i]) EraseListenerAt(i);
}

void GameManager::AppendListener(IListener* listener) {
  // Compared before the push, which makes the lengths differ by one until the token follows.
  const bool tracked = listenerAlive_.size() == listeners.size();
  listeners.push_back(listener);
  if (!tracked) return;
  // A cross-cast between two unrelated bases: only the run-time type tells whether the listener is
  // a component with an object to watch.
  auto* c = dynamic_cast<Component*>(listener);
  listenerAlive_.push_back(c ? c->Object().AliveToken() : nullptr);
}

bool GameManager::EntryDead(size_t index) const {
  return listenerAlive_.size() == listeners.size() && listenerAlive_[index] &&
         !*listenerAlive_[index];
}

size_t GameManager::FindLiveListener(const IListener* listener) const {
  for (size_t i = 0; i < listeners.size(); ++i)
    if (listeners[i] == listener && !EntryDead(i)) return i;
  return std::string::npos;
}

void GameManager::EraseListenerAt(size_t index) {
  // The token goes first, while the lengths still match; with the listener erased first, this test
  // would fail and leave the token behind.
  if (listenerAlive_.size() == listeners.size())
    listenerAlive_.erase(listenerAlive_.begin() + static_cast<std::ptrdiff_t>(index));
  listeners.erase(listeners.begin() + static_cast<std::ptrdiff_t>(index));
}

void GameManager::StartGame() {
  SpawnPlayer();
  State = GameState::Playing;
  Broadcast([](IListener& l) { l.IPlay(); });
}

void GameManager::Pause() {
  State = GameState::Pause;
  Time::SetScale(0);
  Broadcast([](IListener& l) { l.IPause(); });
}

void GameManager::UnPause() {
  State = GameState::Playing;
  Time::SetScale(1);
  Broadcast([](IListener& l) { l.IUnPause(); });
}

void GameManager::GameOver() {
  State = GameState::GameOver;
  Broadcast([](IListener& l) { l.IGameOver(); });
  if (Player) Cues::FocusOnCharacter->Raise(1.5f, 1);
  if (useSlowMotionDie) StartRoutine(SlowMotionCo());
}

Routine GameManager::SlowMotionCo() {
  Time::SetScale(0.2f);
  co_await Wait(0.12f);  // 0.6 s of real time at 0.2
  Time::SetScale(1);
}

void GameManager::Continues() {
  SpawnPlayer();
  isUsedContinue = true;
  State = GameState::Playing;
  Broadcast([](IListener& l) { l.IOnRespawn(); });
}

void GameManager::GameFinish() {
  State = GameState::Success;
  Broadcast([](IListener& l) { l.ISuccess(); });
  Cues::PlaySharedSound->Raise(SharedSound::GameFinish);
}

void GameManager::NextLevelListener() {
  Broadcast([](IListener& l) { l.IOnNextLevel(); });
}

void GameManager::NextBackground(int pos) {
  // An index outside the list leaves the present background on, so the start-up call with 0 does
  // nothing when the list is empty.
  if (pos < 0 || static_cast<size_t>(pos) >= Backgrounds.size()) return;
  for (SceneObject* bg : Backgrounds)
    if (bg) bg->SetActive(false);
  if (Backgrounds[pos]) Backgrounds[pos]->SetActive(true);
}

// Swaps the current character for a new copy at the first position, with the old one's rotation.
// Without a roster or a template it returns before touching anything, and the old character stays
// in play.
void GameManager::SpawnPlayer() {
  if (!characterList) return;
  const Template* tmpl = characterList->GetPlayer();
  if (!tmpl) {
    Log::Error("GameManager: the roster has no character to spawn");
    return;
  }

  // The old listener is found through its object's components, so its entry has to leave the list
  // before Destroy.
  SceneObject* old = character_ ? &character_->Object() : nullptr;
  if (old)
    if (IListener* l = FirstListenerOf(*old))
      if (const size_t i = FindLiveListener(l); i != std::string::npos) EraseListenerAt(i);

  SceneObject* copy =
      Instantiate(*tmpl, playerFirstPosition, old ? old->Rotation() : Quat::Identity());
  if (old) Destroy(*old);
  SetCharacter(copy->FindInChildren<GameCharacter>(true));
  if (IListener* l = FirstListenerOf(*copy)) AppendListener(l);

  if (CharacterContainer::Instance) {
    const auto& roster = CharacterContainer::Instance->listPlayers;
    // The cue carries the template's place in the roster, not its Id; a template that is not
    // listed raises nothing.
    for (size_t i = 0; i < roster.size(); ++i)
      if (roster[i] == tmpl) Cues::CharacterShown->Raise(static_cast<int>(i));
  }
}

// Sets both pointers in one step so that they name the same component; null clears both.
void GameManager::SetCharacter(GameCharacter* character) {
  character_ = character;
  Player = character ? character->AsPlayer() : nullptr;
}

void GameManager::RestartGame() { Scenes::Reload(); }

void GameManager::AddListener(IListener* listener) {
  // Null and listeners already present are ignored, so nobody hears a broadcast twice after both
  // registering itself and being found by the start-up scan.
  if (!listener || FindLiveListener(listener) != std::string::npos) return;
  AppendListener(listener);
}

void GameManager::RemoveListener(IListener* listener) {
  if (const size_t i = FindLiveListener(listener); i != std::string::npos) EraseListenerAt(i);
}

void GameManager::AddChasingEnemy(SceneObject* obj) {
  // An object is added once however often it reports, which keeps ChasingEnemy a count of distinct
  // chasers.
  if (std::find(listEnemyChasingPlayer.begin(), listEnemyChasingPlayer.end(), obj) ==
      listEnemyChasingPlayer.end())
    listEnemyChasingPlayer.push_back(obj);
}

void GameManager::RemoveChasingEnemy(SceneObject* obj) { std::erase(listEnemyChasingPlayer, obj); }

int32_t GameManager::ChasingEnemy() const {
  return static_cast<int32_t>(listEnemyChasingPlayer.size());
}

float GameManager::GetClosestEnemyChasing() const {
  // Distance is measured in the XY plane. From (0, 0), chasers at (3, 4) and (0, 6) give 5. A
  // result of 0 can also mean that there is no character or no chaser.
  if (listEnemyChasingPlayer.empty() || !character_) return 0;
  const Vec2 from = character_->Object().Position().XY();
  float best = std::numeric_limits<float>::infinity();
  for (const SceneObject* o : listEnemyChasingPlayer)
    if (o) best = std::min(best, (o->Position().XY() - from).Length());
  // Still infinite when the list held only null entries; that too is reported as 0.
  return std::isinf(best) ? 0 : best;
}

void GameManager::AddPoint(int addpoint, Vec3 /*position*/) { Point += addpoint; }
