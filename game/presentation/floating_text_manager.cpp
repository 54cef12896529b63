/*
 * Puts a short text over a world point using a pooled label. The ShowFloatingText cue calls the
 * short ShowText, which adds an offset of one unit up and passes it on. The other overload takes a
 * label from the pool, hangs it on the HUD, places it and fills it.
 */
#include "game/presentation/floating_text_manager.h"

#include "engine/camera.h"
#include "engine/ui_rect.h"
#include "game/core/cues.h"
#include "game/core/spawn_system_helper.h"
#include "game/presentation/floating_text.h"

void FloatingTextManager::OnCreate() {
  Instance = this;
  Cues::Answer(Cues::ShowFloatingText, [](const std::string& text, Vec2 at, Color color) {
    if (Instance) Instance->ShowText(text, at, color);
  });
}

void FloatingTextManager::OnDestroy() {
  if (Instance != this) return;
  Instance = nullptr;
  Cues::Withdraw(Cues::ShowFloatingText);
}

void FloatingTextManager::ShowText(const std::string& text, Vec2 ownerPosition, Color _color) {
  ShowText(FloatingTextParameter{text, {0, 1}, _color}, ownerPosition);
}

void FloatingTextManager::ShowText(const FloatingTextParameter& para, Vec2 ownerPosition) {
  if (!FloatingText) {
    Log::Error("Need place FloatingText to GameManage object");
    return;
  }
  SceneObject* copy = SpawnSystemHelper::GetNextObject(FloatingText, false);
  if (!copy) return;  // the pool has logged why
  const Vec2 p = ownerPosition + para.localTextOffset;
  Camera* cam = Camera::Main();
  // Without a main camera the label falls back to the zero screen point.
  const Vec2 screen = cam ? cam->WorldToScreen(p) : Vec2{};
  Cues::PutOnHud->Raise(*copy);
  if (auto* rect = copy->GetComponent<UiRect>()) rect->SetScreenPosition(screen);
  if (auto* label = copy->GetComponent<::FloatingText>())
    label->SetText(para.message, para.textColor, p);
  // Comes last, so that the label is not switched on with an earlier text or place.
  copy->SetActive(true);
}
