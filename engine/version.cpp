#include "engine/version.h"

// Only this file is built with the number, so a new version recompiles one file.
#ifndef ROCKFALL_VERSION
#error "ROCKFALL_VERSION is set by CMake from project(VERSION)"
#endif

const char kGameVersion[] = ROCKFALL_VERSION;
