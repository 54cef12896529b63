// The engine's core in one include: objects, components, scenes, time, routines, events,
// templates, scene loads, log, random, preferences.
#pragma once

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/event.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/scenes.h"
#include "engine/template.h"
#include "engine/time.h"
