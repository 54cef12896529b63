/*
 * Keeps one background flag and runs a hook only when a report changes it, before the hook runs.
 */
#include "platform/sdl/app_focus.h"

void AppFocus::Lost() {
  if (inBackground_) return;
  inBackground_ = true;
  if (onFocusLost) onFocusLost();
}

void AppFocus::Gained() {
  if (!inBackground_) return;
  inBackground_ = false;
  if (onFocusGained) onFocusGained();
}

void AppFocus::Reset() {
  inBackground_ = false;
  onFocusLost = nullptr;
  onFocusGained = nullptr;
}
