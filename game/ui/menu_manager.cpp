#include "game/ui/menu_manager.h"

#include "engine/ui_image.h"
#include "engine/ui_label.h"
#include "game/ads/ads_controller.h"
#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/presentation/sound_manager.h"
#include "game/services/game_service_manager.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/timer_ui.h"

namespace {
void SetActive(SceneObject* o, bool active) {
  if (o) o->SetActive(active);
}

void PlaySound(const SoundClip* SoundManager::*clip) {
  if (SoundManager::Instance) SoundManager::PlaySfx(SoundManager::Instance->*clip);
}
}  // namespace

void MenuManager::OnCreate() {
  Instance = this;
  Cues::Answer(Cues::ShowMenus, [] {
    if (Instance) Instance->ShowUI();
  });
  Cues::Answer(Cues::CharacterShown, [](int index) {
    if (Instance) Instance->UpdateHeadImage(index);
  });
  // Under the menu manager's canvas.
  Cues::Answer(Cues::PutOnHud, [](SceneObject& piece) {
    if (Instance) piece.SetParent(&Instance->Object(), false);
  });
  SetActive(OravoAds, true);
}

void MenuManager::OnDestroy() {
  if (Instance != this) return;
  Instance = nullptr;
  Cues::Withdraw(Cues::ShowMenus);
  Cues::Withdraw(Cues::CharacterShown);
  Cues::Withdraw(Cues::PutOnHud);
}

void MenuManager::OnStart() { StartRoutine(FirstFrameCo()); }

Routine MenuManager::FirstFrameCo() {
  SetActive(Controller, true);
  ShowStartUI();
  // Next frame: the game flow controller has gathered its listeners by then.
  co_await Wait(0);
  startedUp_ = true;
  if (GlobalValue::isPlayed || playPressedEarly_) Play();
}

void MenuManager::OnFrame() {
  const int32_t gems = GlobalValue::GemsAll();
  if (gemsTxt && gems != shownGems_) {
    gemsTxt->text = fmt::format("x{}", gems);
    shownGems_ = gems;
  }
  if (waveTxt && SpawnItemManager::Instance) {
    const int32_t wave = SpawnItemManager::Instance->CurentWave();
    if (wave != shownWave_) {
      waveTxt->text = fmt::format("Wave {}", wave);
      shownWave_ = wave;
    }
  }
  CheckSoundMusic();
}

void MenuManager::CheckSoundMusic() {
  SoundManager* sound = SoundManager::Instance;
  if (!sound) return;
  // Run every frame: the two settings are looked up once.
  const bool music = GlobalValue::isMusic;
  const bool sfx = GlobalValue::isSound;
  for (UiImage* img : Music)
    if (img) img->color = music ? colorOn : colorOff;
  for (SceneObject* mark : musicOffMarks) SetActive(mark, !music);
  SoundManager::SetMusicVolume(music ? sound->musicsGameVolume : 0);
  for (UiImage* img : Sound)
    if (img) img->color = sfx ? colorOn : colorOff;
  for (SceneObject* mark : soundOffMarks) SetActive(mark, !sfx);
  SoundManager::SetSoundVolume(sfx ? 1 : 0);
}

void MenuManager::DisableAll() {
  SetActive(StartUI, false);
  SetActive(UI, false);
  SetActive(GameOver, false);
  SetActive(Pause, false);
  SetActive(Continue, false);
  SetActive(ActionUI, false);
  SetActive(Shop, false);
}

void MenuManager::ShowStartUI() {
  DisableAll();
  SetActive(StartUI, true);
  SetActive(ActionUI, true);
}

void MenuManager::ShowUI() {
  DisableAll();
  SetActive(UI, true);
  SetActive(ActionUI, true);
  PlaySound(&SoundManager::soundWave);
}

void MenuManager::Play() {
  if (!startedUp_) {
    // A press before the listeners are gathered would start a run that most of the scene never
    // hears of; the start-up routine runs it a frame later, once.
    playPressedEarly_ = true;
    return;
  }
  // One run per scene: a second press in the same frame (Space and Enter), or the start-up
  // routine after a press, must not spawn and start again.
  if (GameManager::Instance && GameManager::Instance->State != GameState::Menu) return;
  SoundManager::Click();
  GlobalValue::isPlayed = true;
  if (GameManager::Instance) GameManager::Instance->StartGame();
  ShowUI();
  if (timerUI) timerUI->StartTimer();
  if (TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance()) {
    // From zero and unpaused, whatever the tracker was left in (a pause before Home).
    tracker->ResetTimeTracking();
    tracker->StartTimeTracking();
  }
}

void MenuManager::PauseGame() {
  GameManager* gm = GameManager::Instance;
  if (!gm) return;
  TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance();
  if (gm->State == GameState::Pause) {
    SetActive(Pause, false);
    gm->UnPause();
    if (timerUI) timerUI->ResumeTimer();
    if (tracker) tracker->ResumeTimeTracking();
  } else {
    SetActive(Pause, true);
    gm->Pause();
    if (timerUI) timerUI->PauseTimer();
    if (tracker) tracker->PauseTimeTracking();
  }
}

void MenuManager::Restart() {
  if (GameManager::Instance) GameManager::Instance->RestartGame();
  if (timerUI) {
    timerUI->ResetTimer();
    timerUI->StartTimer();
  }
  if (TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance()) {
    tracker->ResetTimeTracking();
    tracker->StartTimeTracking();
  }
}

void MenuManager::Home() {
  GlobalValue::isPlayed = false;
  // A run left for the menu ends untimed.
  if (TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance())
    tracker->ResetTimeTracking();
  if (GameManager::Instance) GameManager::Instance->RestartGame();
}

void MenuManager::IGameOver() {
  DisableAll();
  // The clock goes on until the reload; the panel shows where it stood at the death.
  if (timerUI) runTimeAtDeath_ = timerUI->GetCurrentTime();
  if (TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance())
    tracker->StopTimeTracking();
  if (GameManager::Instance && GameManager::Instance->isUsedContinue) {
    // The ads controller lives across loads; a scene started on its own may lack one.
    if (AdsController::Instance) AdsController::Instance->ShowNormalAd();
    CallLater("ShowGameoverPanel", 2, [this] { ShowGameoverPanel(); });
  } else {
    CallLater("AskContinue", 2, [this] { AskContinue(); });
  }
}

void MenuManager::AskContinue() {
  DisableAll();
  SetActive(Continue, true);
}

void MenuManager::ShowGameoverPanel() {
  Log::Debug("ShowGameoverPanel");
  DisableAll();
  if (runTimeTxt && timerUI) runTimeTxt->text = TimerUI::FormatClock(runTimeAtDeath_, true);
  SetActive(firstLifeNote, GameManager::Instance && GameManager::Instance->isUsedContinue);
  SetActive(GameOver, true);
  PlaySound(&SoundManager::soundShowGameoverPanel);
}

void MenuManager::IOnRespawn() {
  DisableAll();
  SetActive(UI, true);
  SetActive(ActionUI, true);
}

void MenuManager::IOnNextLevel() { DisableAll(); }

void MenuManager::ShowShop() {
  SoundManager::Click();
  SetActive(Shop, true);
  if (SoundManager* sound = SoundManager::Instance)
    SoundManager::PlayMusic(sound->shopMusic, sound->musicsShopVolume);
}

void MenuManager::CloseShop() {
  SoundManager::Click();
  SetActive(Shop, false);
  SoundManager* sound = SoundManager::Instance;
  if (!sound || !GameManager::Instance) return;
  switch (GameManager::Instance->State) {
    case GameState::Menu:
      SoundManager::PlayMusic(sound->musicsMenu, sound->musicMenuVolume);
      break;
    case GameState::Playing:
      SoundManager::PlayMusic(sound->musicsGame, sound->musicsGameVolume);
      break;
    default:
      break;  // paused or over: the shop music plays on
  }
}

void MenuManager::TurnMusic() {
  SoundManager* sound = SoundManager::Instance;
  if (!sound) return;
  GlobalValue::isMusic = !GlobalValue::isMusic;
  SoundManager::SetMusicVolume(GlobalValue::isMusic ? sound->musicsGameVolume : 0);
  SoundManager::Click();
}

void MenuManager::TurnSound() {
  GlobalValue::isSound = !GlobalValue::isSound;
  SoundManager::SetSoundVolume(GlobalValue::isSound ? 1 : 0);
  SoundManager::Click();
}

void MenuManager::ShowTimeLeaderboard() { GameServices::GameServiceManager::ShowLeaderboardUI(""); }

void MenuManager::UpdateHeadImage(int pos) {
  if (!headImg) return;
  if (pos < 0 || pos >= static_cast<int>(headImages.size())) {
    Log::Warning("MenuManager: no head picture for roster index {}", pos);
    return;
  }
  headImg->picture = headImages[pos];
}
