/*
 * Builds the consent dialog out of UI objects and delivers its one answer. Open lays out the
 * backdrop, text and two buttons, and both buttons lead to Answer with their own value. Answer and
 * Dismiss share the `answered_` flag, so whichever comes first ends the form and later calls do
 * nothing.
 */
#include "platform/sdk/consent_form.h"

#include <utility>

#include "content/ui_content_kit.h"
#include "engine/ui.h"

using namespace ui_kit;

ConsentForm* ConsentForm::Open(std::function<void(bool accepted)> onAnswer) {
  SceneObject& root = Engine::KeptScene().CreateObject("ConsentForm");
  root.AddComponent<Canvas>()->sortOrder = kSortOrder;
  AddImage(Fill(root, "ConsentBackdrop"), "", {0, 0, 0, 0.7f}, true);
  SceneObject& box = Rect(root, "ConsentBox", {0.5f, 0.5f}, {1300, 700});
  AddImage(box, "", {0.95f, 0.95f, 0.97f, 1}, false);
  const Color ink{0.1f, 0.1f, 0.14f, 1};
  Text(box, "ConsentTitle", {0.5f, 1}, {1200, 110}, {0, -40}, "Your privacy", 80, ink, true);
  // Lines short enough for one size: a line that does not fit is drawn smaller than the rest.
  Text(box, "ConsentLine1", {0.5f, 1}, {1200, 60}, {0, -190},
       "Rockfall shows ads. May we and our partners use", 40, ink);
  Text(box, "ConsentLine2", {0.5f, 1}, {1200, 60}, {0, -250},
       "data from this device to choose the ads you see", 40, ink);
  Text(box, "ConsentLine3", {0.5f, 1}, {1200, 60}, {0, -310}, "and to measure them?", 40, ink);
  Text(box, "ConsentLine4", {0.5f, 1}, {1200, 60}, {0, -390}, "You can play either way.", 40, ink);

  auto* form = root.AddComponent<ConsentForm>();
  form->onAnswer_ = std::move(onAnswer);
  // The two buttons sit 250 to either side of the middle; at 440 wide that leaves a gap of 60
  // between them.
  MakeButton(box, "ConsentAcceptButton", {0.5f, 0}, {440, 120}, {250, 60},
             {.caption = "ACCEPT", .shortcut = "Enter"}, [form] { form->Answer(true); });
  MakeButton(box, "ConsentDeclineButton", {0.5f, 0}, {440, 120}, {-250, 60},
             {.caption = "DECLINE", .color = {0.35f, 0.37f, 0.45f, 1}},
             [form] { form->Answer(false); });
  return form;
}

// The handler is moved to a local before the form is destroyed, so calling it does not touch the
// form's members any more.
void ConsentForm::Answer(bool accepted) {
  if (answered_) return;
  answered_ = true;
  auto answer = std::move(onAnswer_);
  onAnswer_ = nullptr;
  Destroy(Object());
  if (answer) answer(accepted);
}

void ConsentForm::Dismiss() {
  if (answered_) return;
  answered_ = true;
  onAnswer_ = nullptr;
  Destroy(Object());
}
