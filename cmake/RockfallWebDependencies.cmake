# The browser build's dependencies (emcmake): every library from the prefix that
# scripts/build-web-deps.sh builds from Debian's sources, under the names the desktop build
# uses, so the rest of the tree does not tell the two apart.

if(NOT ROCKFALL_WEB_DEPS OR NOT EXISTS "${ROCKFALL_WEB_DEPS}/.complete")
  message(FATAL_ERROR "The browser build needs -DROCKFALL_WEB_DEPS=<the prefix that "
                      "scripts/build-web-deps.sh prints> (`make web` passes it)")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${ROCKFALL_WEB_DEPS})
# Emscripten's sysroot has packages of the same names (its SDL2 "port", which downloads): each
# package is taken from the prefix by name.
foreach(pkg box2d SDL2 SDL2_image SDL2_ttf)
  set(${pkg}_DIR ${ROCKFALL_WEB_DEPS}/lib/cmake/${pkg} CACHE PATH "" FORCE)
endforeach()

# Header-only libraries: copies of the installed Debian headers. spdlog and fmt then compile
# into the game (no SPDLOG_COMPILED_LIB).
foreach(lib fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${lib} INTERFACE IMPORTED)
  set_target_properties(${lib} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ROCKFALL_WEB_DEPS}/include)
endforeach()
set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
set_target_properties(spdlog::spdlog PROPERTIES INTERFACE_LINK_LIBRARIES fmt::fmt)

# No threads in the page: the code that would start one runs its work on the main thread.
add_library(Threads::Threads INTERFACE IMPORTED)
# No libcurl either: the online game service (a worker thread's blocking requests) is refused
# on the command line, and its client is an empty one (platform/sdk/online_client.cpp).
add_library(PkgConfig::CURL INTERFACE IMPORTED)

find_package(box2d CONFIG REQUIRED)

macro(rockfall_find_openal)
  # Emscripten's own OpenAL over Web Audio.
  if(NOT TARGET PkgConfig::OPENAL)
    add_library(PkgConfig::OPENAL INTERFACE IMPORTED)
    set_target_properties(PkgConfig::OPENAL PROPERTIES INTERFACE_LINK_OPTIONS "-lopenal")
  endif()
endmacro()

macro(rockfall_find_sdl)
  if(NOT TARGET PkgConfig::SDL2)
    find_package(SDL2 CONFIG REQUIRED)
    # SDL2_image's package asks for libpng whenever PNG is on, even when stb reads PNG (as
    # here) and its own miniz writes it: nothing of libpng is linked.
    if(NOT TARGET PNG::PNG)
      add_library(PNG::PNG INTERFACE IMPORTED)
    endif()
    find_package(SDL2_image CONFIG REQUIRED)
    find_package(SDL2_ttf CONFIG REQUIRED)
    add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
    set_target_properties(PkgConfig::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES SDL2::SDL2-static)
    add_library(PkgConfig::SDL2_IMAGE INTERFACE IMPORTED)
    set_target_properties(PkgConfig::SDL2_IMAGE PROPERTIES
      INTERFACE_LINK_LIBRARIES SDL2_image::SDL2_image-static)
    add_library(PkgConfig::SDL2_TTF INTERFACE IMPORTED)
    set_target_properties(PkgConfig::SDL2_TTF PROPERTIES
      INTERFACE_LINK_LIBRARIES SDL2_ttf::SDL2_ttf-static)
  endif()
endmacro()
