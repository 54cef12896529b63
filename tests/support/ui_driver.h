// Drives the UI the way a player does: taps at screen points, then runs a frame so that the
// input step dispatches them.
#pragma once

#include <string>

#include "engine/math.h"

// Taps the centre of the button on the active object named `objectName`, then runs one frame.
// Fails the test with the reason and returns false (without tapping) when there is no such
// button, more than one, it is not interactable, or the tap would reach another element.
bool PressButton(const std::string& objectName, float dt = 1.0f / 60.0f);

// Taps a screen point, then runs one frame.
void TapAt(Vec2 screen, float dt = 1.0f / 60.0f);
