// Fades a sprite's colour to a target over a duration, one step per frame of scaled time,
// easing the opacity from its current value. Start it as a routine on any component.
#pragma once

#include "engine/core.h"

class SpriteView;

Routine FadeSprite(SpriteView* sprite, Color target, float duration);
