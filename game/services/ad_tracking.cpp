/*
 * Defines the marker component's destructor, which does no work of its own.
 */
#include "game/services/ad_tracking.h"

AdTracking::~AdTracking() = default;
