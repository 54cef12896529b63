/*
 * Plays music on one looping channel and effects on another, both created in OnCreate. The static
 * calls and the sound cues go through Instance to PlaySound, which replaces the clip on the music
 * channel but lets effects overlap. Game events steer the music: the menu track at start, the game
 * track on play and respawn, a hold during a pause and a stop at game over.
 */
#include "game/presentation/sound_manager.h"

#include "engine/audio.h"
#include "game/core/cues.h"

// The operations the game calls "require a sound manager"; a scene without one (a test scene,
// a menu built for a screenshot) must not crash for it, so every one of them checks.

float SoundManager::MusicVolume() {
  // Reads as 0 without a manager or a channel, the same as silence.
  return Instance && Instance->musicAudio ? Instance->musicAudio->volume : 0;
}

void SoundManager::SetMusicVolume(float v) {
  if (Instance && Instance->musicAudio) Instance->musicAudio->volume = v;
}

float SoundManager::SoundVolume() {
  return Instance && Instance->soundFx ? Instance->soundFx->volume : 0;
}

void SoundManager::SetSoundVolume(float v) {
  if (Instance && Instance->soundFx) Instance->soundFx->volume = v;
}

void SoundManager::Click() {
  if (Instance) PlaySfx(Instance->soundClick);
}

void SoundManager::PlaySfx(const SoundClip* clip) {
  if (Instance) Instance->PlaySound(clip, Instance->soundFx);
}

void SoundManager::PlaySfx(const std::vector<const SoundClip*>& clips) {
  if (!Instance || clips.empty()) return;
  // The index relies on Random::Int leaving out its upper bound.
  Instance->PlaySound(clips[Random::Int(0, static_cast<int>(clips.size()))], Instance->soundFx);
}

void SoundManager::PlaySfx(const SoundClip* clip, float volume) {
  if (Instance) Instance->PlaySound(clip, Instance->soundFx, volume);
}

void SoundManager::PlayMusic(const SoundClip* clip) {
  if (Instance) Instance->PlaySound(clip, Instance->musicAudio);
}

void SoundManager::PlayMusic(const SoundClip* clip, float volume) {
  if (Instance) Instance->PlaySound(clip, Instance->musicAudio, volume);
}

void SoundManager::PauseMusic() {
  if (Instance && Instance->musicAudio) Instance->musicAudio->Pause();
}

void SoundManager::UnPauseMusic() {
  if (Instance && Instance->musicAudio) Instance->musicAudio->Resume();
}

void SoundManager::IPlay() { PlayMusic(musicsGame, musicsGameVolume); }

void SoundManager::IPause() {
  // The pause sound goes to the effects channel, so pausing the music does not cut it.
  PlaySfx(soundPause);
  PauseMusic();
}

void SoundManager::IUnPause() { UnPauseMusic(); }

void SoundManager::IGameOver() {
  if (musicAudio) musicAudio->Stop();
  PlaySfx(soundGameover);
}

// Game over stopped the music rather than pausing it, so a respawn has to play the track again.
void SoundManager::IOnRespawn() { PlayMusic(musicsGame, musicsGameVolume); }

void SoundManager::IOnNextLevel() { PlaySfx(soundNextWave); }

void SoundManager::OnCreate() {
  Instance = this;
  Cues::Answer(Cues::PlaySound, [](const SoundClip* clip) { PlaySfx(clip); });
  Cues::Answer(Cues::PlayOneSoundOf,
               [](const std::vector<const SoundClip*>& clips) { PlaySfx(clips); });
  // The sender names only the kind of sound; the clip is looked up when the cue comes, so a
  // changed field counts from the next cue on.
  Cues::Answer(Cues::PlaySharedSound, [](SharedSound sound) {
    if (!Instance) return;
    switch (sound) {
      case SharedSound::CollectGems:
        PlaySfx(Instance->soundCollectGems);
        break;
      case SharedSound::Shield:
        PlaySfx(Instance->soundShield);
        break;
      case SharedSound::Boost:
        PlaySfx(Instance->soundBoost);
        break;
      case SharedSound::GameFinish:
        PlaySfx(Instance->soundGamefinish, 0.5f);
        break;
    }
  });
  // The channels must exist before OnStart plays the menu music, because PlaySound drops a clip
  // that has no channel.
  musicAudio = Object().AddComponent<AudioChannel>();
  musicAudio->loop = true;
  musicAudio->music = true;
  musicAudio->volume = 0.5f;
  soundFx = Object().AddComponent<AudioChannel>();
}

void SoundManager::OnStart() { PlayMusic(musicsMenu, musicMenuVolume); }

void SoundManager::OnDestroy() {
  if (Instance != this) return;
  Instance = nullptr;
  Cues::Withdraw(Cues::PlaySound);
  Cues::Withdraw(Cues::PlayOneSoundOf);
  Cues::Withdraw(Cues::PlaySharedSound);
}

void SoundManager::PlaySound(const SoundClip* clip, AudioChannel* audioOut) {
  if (!clip || !audioOut) return;
  if (audioOut != musicAudio) {
    // The channel's own volume applies on top of this scale.
    audioOut->PlayOverlapping(clip, soundFx ? soundFx->volume : 1.0f);
    return;
  }
  // One track at a time here: the new clip takes the old one's place and keeps the channel's
  // volume.
  audioOut->clip = clip;
  audioOut->Play();
}

void SoundManager::PlaySound(const SoundClip* clip, AudioChannel* audioOut, float volume) {
  if (!clip || !audioOut) return;
  if (audioOut != musicAudio) {
    audioOut->PlayOverlapping(clip, (soundFx ? soundFx->volume : 1.0f) * volume);
    return;
  }
  // Music takes the volume as the channel's own, replacing what SetMusicVolume set; for effects,
  // the branch above only scales this one clip.
  audioOut->volume = volume;
  audioOut->clip = clip;
  audioOut->Play();
}
