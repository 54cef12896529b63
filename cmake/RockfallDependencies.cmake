# System dependencies. The Debian package of each is named in scripts/install-deps.sh.

if(EMSCRIPTEN)
  include(RockfallWebDependencies)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CLI11 REQUIRED)

# Box2D 2.4: its CMake package when installed, else the bare library and header.
find_package(box2d CONFIG QUIET)
if(NOT TARGET box2d::box2d)
  find_library(ROCKFALL_BOX2D_LIBRARY NAMES box2d)
  find_path(ROCKFALL_BOX2D_INCLUDE_DIR NAMES box2d/box2d.h)
  if(NOT ROCKFALL_BOX2D_LIBRARY OR NOT ROCKFALL_BOX2D_INCLUDE_DIR)
    message(FATAL_ERROR "Box2D not found: install libbox2d-dev (scripts/install-deps.sh)")
  endif()
  add_library(box2d::box2d UNKNOWN IMPORTED)
  set_target_properties(box2d::box2d PROPERTIES
    IMPORTED_LOCATION ${ROCKFALL_BOX2D_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ROCKFALL_BOX2D_INCLUDE_DIR})
endif()

if(ROCKFALL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ROCKFALL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Only platform/ uses SDL and OpenAL.
macro(rockfall_find_openal)
  pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
endmacro()

macro(rockfall_find_sdl)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
  pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
endmacro()
