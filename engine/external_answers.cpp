#include "engine/external_answers.h"

namespace {
ExternalAnswerHook* gHook = nullptr;
}

std::string ExternalAnswers::Get(std::string_view channel,
                                 const std::function<std::string()>& live) {
  return gHook ? gHook->Answer(channel, live) : live();
}

void ExternalAnswers::SetHook(ExternalAnswerHook* hook) { gHook = hook; }
ExternalAnswerHook* ExternalAnswers::Hook() { return gHook; }
