# The browser build (emcmake; `make web` configures it into build-web/): the same engine, game,
# content and platform/sdl code, with platform/web's frame loop, compiled to WebAssembly.
# build-web/ then holds the whole static site: index.html (platform/web/page), rockfall.js,
# rockfall.wasm and rockfall.data (assets/, the DejaVu fonts).

if(NOT EMSCRIPTEN)
  return()
endif()

# Where the game finds its assets and fonts in the page's virtual file system (the fonts where
# the desktop build looks for them).
set(ROCKFALL_ASSETS_DIR /assets)
set(ROCKFALL_WEB_FONT_DIR /usr/share/fonts/truetype/dejavu)

# rockfall_web_asset_lookup(<engine target>): the page has no executable to find assets beside;
# they are always at ROCKFALL_ASSETS_DIR (engine/assets.cpp).
function(rockfall_web_asset_lookup target)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/engine/assets.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    ROCKFALL_INSTALLED_ASSETS="${ROCKFALL_ASSETS_DIR}")
endfunction()

# Exceptions stay inside the engine's loaders, but they are thrown there (nlohmann).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# clang 14 takes libc++'s <experimental/coroutine> for C++20 coroutines and says so at every one.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# rockfall_web_app(<target>): links <target> as the page's module and lays out the site.
function(rockfall_web_app target)
  set(page ${PROJECT_SOURCE_DIR}/platform/web/page)
  set(fonts "")
  foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
    if(NOT EXISTS ${ROCKFALL_WEB_FONT_DIR}/${font})
      message(FATAL_ERROR "${ROCKFALL_WEB_FONT_DIR}/${font} not found: install fonts-dejavu-core")
    endif()
    # SHELL: keeps the repeated option (CMake folds equal options together).
    list(APPEND fonts "SHELL:--preload-file ${ROCKFALL_WEB_FONT_DIR}/${font}@${ROCKFALL_WEB_FONT_DIR}/${font}")
  endforeach()
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sFORCE_FILESYSTEM=1 -lidbfs.js -lnodefs.js
    # The page calls in (focus, saving, state read-outs) and reads the file system.
    "-sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,callMain,ccall]"
    -sEXIT_RUNTIME=0
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/platform/web/data_sync.js"
    "SHELL:--js-library ${PROJECT_SOURCE_DIR}/platform/web/page_bridge.js"
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@${ROCKFALL_ASSETS_DIR}"
    ${fonts})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/platform/web/data_sync.js ${PROJECT_SOURCE_DIR}/platform/web/page_bridge.js)
  # Assets changed without a relink would leave an old rockfall.data behind.
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${assets})

  file(GLOB page_files CONFIGURE_DEPENDS ${page}/*)
  set(copied "")
  foreach(f IN LISTS page_files)
    get_filename_component(name ${f} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${PROJECT_BINARY_DIR}/${name}
      DEPENDS ${f})
    list(APPEND copied ${PROJECT_BINARY_DIR}/${name})
  endforeach()
  add_custom_target(rockfall_page ALL DEPENDS ${copied})
endfunction()
