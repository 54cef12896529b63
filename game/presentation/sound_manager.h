// SoundManager: the music channel and the effects channel, the game's shared clips, and static
// operations to play effects and music from anywhere.
#pragma once

#include <vector>

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/i_listener.h"

class AudioChannel;
// Only pointers to these two types appear below, so forward declarations are enough; code that
// looks inside a clip or a channel needs the full definitions.
struct SoundClip;

class SoundManager : public Component, public IListener {
 public:
  // One pointer per world, so worlds living side by side do not share a manager. The static
  // operations have no `this` and need an object such as this one to reach the clips, the channels
  // and PlaySound.
  static inline PerWorld<SoundManager*> Instance;

  const SoundClip* musicsMenu = nullptr;
  // Each music clip has a volume beside it, half unless set; the effect clips have none.
  float musicMenuVolume = 0.5f;
  const SoundClip* musicsGame = nullptr;
  float musicsGameVolume = 0.5f;
  const SoundClip* shopMusic = nullptr;
  float musicsShopVolume = 0.5f;
  const SoundClip* soundClick = nullptr;
  const SoundClip* soundGamefinish = nullptr;
  const SoundClip* soundGameover = nullptr;
  const SoundClip* soundPause = nullptr;
  const SoundClip* soundNextWave = nullptr;
  const SoundClip* soundCollectGems = nullptr;
  const SoundClip* soundWave = nullptr;
  const SoundClip* soundRewarded = nullptr;
  const SoundClip* soundBoost = nullptr;
  const SoundClip* soundShield = nullptr;
  // UI
  const SoundClip* soundShowGameoverPanel = nullptr;
  // Shop
  const SoundClip* soundUnlock = nullptr;
  const SoundClip* soundPick = nullptr;
  const SoundClip* soundNotEnoughGems = nullptr;
  // Plain pointers, null until assigned; the implicit destructor frees nothing they point to.
  AudioChannel* musicAudio = nullptr;
  AudioChannel* soundFx = nullptr;

  static float MusicVolume();
  static void SetMusicVolume(float v);
  static float SoundVolume();
  static void SetSoundVolume(float v);
  static void Click();
  static void PlaySfx(const SoundClip* clip);
  // A braced list of two clips picks this overload and builds a temporary vector at each call.
  static void PlaySfx(const std::vector<const SoundClip*>& clips);
  static void PlaySfx(const SoundClip* clip, float volume);
  static void PlayMusic(const SoundClip* clip);
  static void PlayMusic(const SoundClip* clip, float volume);
  static void PauseMusic();
  static void UnPauseMusic();

  void IPlay() override;
  void IPause() override;
  void IUnPause() override;
  void IGameOver() override;
  void IOnRespawn() override;
  void IOnNextLevel() override;

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  void PlaySound(const SoundClip* clip, AudioChannel* audioOut);
  void PlaySound(const SoundClip* clip, AudioChannel* audioOut, float volume);
};
