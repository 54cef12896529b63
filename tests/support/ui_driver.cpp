/*
 * Presses buttons by object name the way a player's tap would, and fails the test with a reason
 * when a tap could not work. PressButton looks through the active and the kept scene, insists on
 * exactly one active match, and checks that it is interactable and that its centre is not covered.
 * Then TapAt sends the tap and runs a frame.
 */
#include "tests/support/ui_driver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace {

std::string Describe(const Component* c) {
  if (!c) return "nothing (is the button under an active canvas?)";
  const char* kind = dynamic_cast<const Button*>(c) ? "button" : "image";
  return fmt::format("the {} on '{}'", kind, c->Object().Name());
}

// What takes a tap at `at`: the button it reaches, else the element that catches it.
const Component* Receiver(Vec2 at) {
  // The button comes first because HitTest may return another element, such as an image lying on
  // it.
  if (const Button* b = UiInput::ButtonAt(at)) return b;
  return UiInput::HitTest(at);
}

}  // namespace

bool PressButton(const std::string& objectName, float dt) {
  std::vector<Button*> found;
  bool inactive = false;
  for (Scene* scene : {&Engine::ActiveScene(), &Engine::KeptScene()})
    for (const auto& o : scene->Objects()) {
      if (o->Name() != objectName || o->IsDestroyed()) continue;
      Button* b = o->GetComponent<Button>();
      if (!b) continue;
      // Inactive matches are just remembered for the failure message, so a hidden button with the
      // same name doesn't make the name ambiguous.
      if (o->IsActive() && b->IsActiveAndEnabled())
        found.push_back(b);
      else
        inactive = true;
    }

  if (found.empty()) {
    ADD_FAILURE() << "PressButton(\"" << objectName << "\"): no active button with that name"
                  << (inactive ? " (there is an inactive or disabled one)" : "");
    return false;
  }
  if (found.size() > 1) {
    ADD_FAILURE() << "PressButton(\"" << objectName << "\"): " << found.size()
                  << " active buttons have that name";
    return false;
  }
  Button& b = *found.front();
  if (!b.IsInteractableInHierarchy()) {
    ADD_FAILURE() << "PressButton(\"" << objectName << "\"): the button is not interactable"
                  << (b.interactable ? " (a FadeGroup above it disables it)" : "");
    return false;
  }
  const Vec2 at = UiRect::RectOf(b.Object()).Center();
  // Compares the button object, not its name, so another button or a panel over the centre is
  // caught before the tap goes astray.
  if (UiInput::ButtonAt(at) != &b) {
    ADD_FAILURE() << "PressButton(\"" << objectName << "\"): a tap at its centre ("
                  << fmt::format("{:.1f}, {:.1f}", at.x, at.y) << ") would reach "
                  << Describe(Receiver(at)) << " instead";
    return false;
  }
  TapAt(at, dt);
  return true;
}

void TapAt(Vec2 screen, float dt) {
  UiInput::Tap(screen);
  Engine::Frame(dt);
}
