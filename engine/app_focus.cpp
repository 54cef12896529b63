/*
 * Turns platform focus reports into external events, whose handlers flip a per-world flag, raise
 * the matching event and then call the app's hook. Lost and Gained install the handlers before
 * reporting; Reset removes them.
 */
#include "engine/app_focus.h"

#include "engine/external_answers.h"

void AppFocus::Install() {
  ExternalAnswers::On(kLostEvent, [] {
    // Tested again on delivery, because the flag changes only here: a second Lost before that is
    // reported too.
    if (inBackground_.Get()) return;
    inBackground_ = true;
    if (OnLost->HasSubscribers()) OnLost->Raise();
    if (onFocusLost.Get()) onFocusLost.Get()();
  });
  ExternalAnswers::On(kGainedEvent, [] {
    if (!inBackground_.Get()) return;
    inBackground_ = false;
    if (OnGained->HasSubscribers()) OnGained->Raise();
    if (onFocusGained.Get()) onFocusGained.Get()();
  });
}

void AppFocus::Lost() {
  if (inBackground_.Get()) return;
  Install();
  ExternalAnswers::Report(kLostEvent);
}

void AppFocus::Gained() {
  if (!inBackground_.Get()) return;
  Install();
  ExternalAnswers::Report(kGainedEvent);
}

void AppFocus::Reset() {
  inBackground_ = false;
  onFocusLost = std::function<void()>();
  onFocusGained = std::function<void()>();
  ExternalAnswers::On(kLostEvent, nullptr);
  ExternalAnswers::On(kGainedEvent, nullptr);
}
