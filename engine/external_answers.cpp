/*
 * Keeps one optional hook and a table of named reactions in the current world. Reads go to the
 * hook when one is set, while a reported event must find a reaction and then pass the hook before
 * Deliver runs it.
 */
#include "engine/external_answers.h"

#include <map>

#include "engine/world.h"

namespace {
struct Answers {
  ExternalAnswerHook* hook = nullptr;  // the world's recorder or player
  // The transparent std::less<> lets lookups take a string_view without building a std::string.
  std::map<std::string, std::function<void()>, std::less<>> reactions;
};
Answers& A() { return World::Current().Get<Answers>(); }
std::map<std::string, std::function<void()>, std::less<>>& Reactions() { return A().reactions; }
}  // namespace

std::string ExternalAnswers::Get(std::string_view channel,
                                 const std::function<std::string()>& live) {
  ExternalAnswerHook* hook = A().hook;
  return hook ? hook->Answer(channel, live) : live();
}

// The pointer is not owned: the hook must outlive its installation, until null or another hook
// replaces it.
void ExternalAnswers::SetHook(ExternalAnswerHook* hook) { A().hook = hook; }
ExternalAnswerHook* ExternalAnswers::Hook() { return A().hook; }

void ExternalAnswers::On(std::string_view name, std::function<void()> reaction) {
  auto& reactions = Reactions();
  if (reaction)
    reactions[std::string(name)] = std::move(reaction);
  else if (auto it = reactions.find(name); it != reactions.end())
    reactions.erase(it);
}

void ExternalAnswers::Report(std::string_view name) {
  if (!Reactions().contains(name)) return;  // nothing here cares, so nothing to record
  if (ExternalAnswerHook* hook = A().hook; hook && !hook->Event(name)) return;
  // Deliver looks the name up again, so a reaction removed during the hook's Event is simply not
  // run.
  Deliver(name);
}

bool ExternalAnswers::Deliver(std::string_view name) {
  auto& reactions = Reactions();
  const auto it = reactions.find(name);
  if (it == reactions.end()) return false;
  // A copy: the reaction may replace itself.
  const std::function<void()> reaction = it->second;
  reaction();
  return true;
}
