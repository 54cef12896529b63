#include "engine/app_focus.h"

#include "engine/external_answers.h"

void AppFocus::Install() {
  ExternalAnswers::On(kLostEvent, [] {
    if (inBackground_) return;
    inBackground_ = true;
    if (OnLost.HasSubscribers()) OnLost.Raise();
    if (onFocusLost) onFocusLost();
  });
  ExternalAnswers::On(kGainedEvent, [] {
    if (!inBackground_) return;
    inBackground_ = false;
    if (OnGained.HasSubscribers()) OnGained.Raise();
    if (onFocusGained) onFocusGained();
  });
}

void AppFocus::Lost() {
  if (inBackground_) return;
  Install();
  ExternalAnswers::Report(kLostEvent);
}

void AppFocus::Gained() {
  if (!inBackground_) return;
  Install();
  ExternalAnswers::Report(kGainedEvent);
}

void AppFocus::Reset() {
  inBackground_ = false;
  onFocusLost = nullptr;
  onFocusGained = nullptr;
  ExternalAnswers::On(kLostEvent, nullptr);
  ExternalAnswers::On(kGainedEvent, nullptr);
}
