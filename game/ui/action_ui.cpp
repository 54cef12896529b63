/*
 * Sells the two boosts and keeps their panel in step with the run. Each frame sets the buttons
 * from the wallet and the player's active effects, refreshes the price labels and moves one 0 to 1
 * value that drives both fade and slide. A purchase charges the current price, applies the effect
 * and then steps the price index; the next refresh shows the new price.
 */
#include "game/ui/action_ui.h"

#include <algorithm>

#include "engine/animator.h"
#include "engine/ui_button.h"
#include "engine/ui_fade_group.h"
#include "engine/ui_label.h"
#include "engine/ui_rect.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/player/shield_item.h"
#include "game/player/speed_item.h"
#include "game/presentation/sound_manager.h"

namespace {
constexpr const char* kIsShow = "isShow";
constexpr float kShowSeconds = 0.25f;  // real time, so the panel also hides while paused
constexpr float kSlidePixels = 180;    // hidden: this far below its place
}  // namespace

void ActionUI::OnStart() {
  if (GameManager::Instance) GameManager::Instance->AddListener(this);
  anim = GetComponent<Animator>();
  group_ = GetComponent<FadeGroup>();
  rect_ = GetComponent<UiRect>();
  // Read before AnimateShow first moves the panel. Every slide is worked out from this place, so
  // offsets never add up.
  if (rect_) shownPosition_ = rect_->anchoredPosition;
  RefreshPrices();
  // Starts at one end, and the call below steps towards that same end, so the clamp holds it and
  // nothing is animated.
  shown_ = anim && anim->GetBool(kIsShow) ? 1.0f : 0.0f;
  AnimateShow(shown_ > 0);
}

void ActionUI::RefreshPrices() {
  // The price getters index without a check, so callers must rule out an empty list first.
  if (price_speed.empty() || price_shield.empty()) return;
  const int32_t speed = CurrentPriceSpeed(), shield = CurrentPriceShield();
  if (price_speed_txt && speed != shownSpeedPrice_) {
    price_speed_txt->text = fmt::format("{}", speed);
    shownSpeedPrice_ = speed;
  }
  if (price_shield_txt && shield != shownShieldPrice_) {
    price_shield_txt->text = fmt::format("{}", shield);
    shownShieldPrice_ = shield;
  }
}

void ActionUI::OnFrame() {
  const ::Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  const int32_t gems = GlobalValue::GemsAll();
  if (!price_speed.empty() && but_speed)
    but_speed->interactable = gems >= CurrentPriceSpeed() && player && !player->isBoostingSpeed;
  if (!price_shield.empty() && but_shield)
    but_shield->interactable = gems >= CurrentPriceShield() && player && !player->usingShield;
  RefreshPrices();
  const bool show = GameManager::Instance && GameManager::Instance->State == GameState::Playing;
  if (anim) anim->SetBool(kIsShow, show);
  AnimateShow(show);
}

void ActionUI::AnimateShow(bool show) {
  const float step = Time::UnscaledDelta() / kShowSeconds;
  // A frame of 0.05 s moves this by 0.2, so five frames show the panel. A change of direction
  // midway goes on from the current value.
  shown_ = std::clamp(shown_ + (show ? step : -step), 0.0f, 1.0f);
  if (group_) {
    group_->alpha = shown_;
    group_->interactable = show;
    group_->blocksInput = shown_ > 0;
  }
  if (rect_) {
    // Slows towards the shown end: at 0.5 this gives 0.75, so the panel is 45 pixels below its
    // place.
    const float eased = 1 - (1 - shown_) * (1 - shown_);
    rect_->anchoredPosition = {shownPosition_.x, shownPosition_.y - kSlidePixels * (1 - eased)};
  }
}

void ActionUI::BuySpeed() {
  ::Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  const SpeedItem* item = speedItemPrefab ? speedItemPrefab->Get<SpeedItem>() : nullptr;
  // Without a character or a pick-up to copy there is nothing to sell; and a click that
  // arrives after the balance dropped must not take the wallet below zero.
  if (price_speed.empty() || !player || !item) return;
  if (GlobalValue::GemsAll() < CurrentPriceSpeed()) return;
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() - CurrentPriceSpeed());
  SoundManager::PlaySfx(item->sound);
  player->BoostSpeed(item->mulSpeed, item->time);
  // Must follow the charge, as it changes the current price. With prices 5, 10, 20 the index goes
  // 0, 1, 2 and stays there, so later purchases cost 20.
  currentPriceSpeed =
      std::clamp<int32_t>(currentPriceSpeed + 1, 0, static_cast<int32_t>(price_speed.size()) - 1);
}

void ActionUI::BuyShield() {
  ::Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  // The template is only read for its sound and duration; the effect goes straight to the player.
  const ShieldItem* item = shieldItemPrefab ? shieldItemPrefab->Get<ShieldItem>() : nullptr;
  // As for the speed boost: nothing to sell, or not enough gems left.
  if (price_shield.empty() || !player || !item) return;
  if (GlobalValue::GemsAll() < CurrentPriceShield()) return;
  GlobalValue::SetGemsAll(GlobalValue::GemsAll() - CurrentPriceShield());
  SoundManager::PlaySfx(item->sound);
  player->ActiveShield(item->time);
  currentPriceShield =
      std::clamp<int32_t>(currentPriceShield + 1, 0, static_cast<int32_t>(price_shield.size()) - 1);
}
