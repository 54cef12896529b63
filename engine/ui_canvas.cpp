/*
 * Lists a canvas in UiTree while enabled, installing UiInput first.
 */
#include "engine/ui_canvas.h"

#include "engine/ui_input.h"
#include "engine/ui_tree.h"

void Canvas::OnEnable() {
  UiInput::Install();
  UiTree::Add(this);
}

void Canvas::OnDisable() { UiTree::Remove(this); }
