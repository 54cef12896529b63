// The UI model in one include: canvases, rects, labels, images, buttons, fading groups,
// sliders, the drawing order and the input queue. The platform draws it; the game never draws.
#pragma once

#include "engine/ui_button.h"
#include "engine/ui_canvas.h"
#include "engine/ui_fade_group.h"
#include "engine/ui_image.h"
#include "engine/ui_input.h"
#include "engine/ui_label.h"
#include "engine/ui_rect.h"
#include "engine/ui_slider.h"
#include "engine/ui_tree.h"
