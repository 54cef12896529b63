# Helpers that let targets appear as soon as their folder has sources, so other engineers
# add files without editing CMake. Globs use CONFIGURE_DEPENDS: a new file re-runs
# configure on the next build, including for a folder that was empty before.

# rockfall_glob(<out> [RECURSE] SOURCES <patterns relative to the repo root>...)
function(rockfall_glob out)
  cmake_parse_arguments(ARG "RECURSE" "" "SOURCES" ${ARGN})
  set(patterns "")
  foreach(p IN LISTS ARG_SOURCES)
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${p})
  endforeach()
  if(ARG_RECURSE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  else()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
  endif()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# rockfall_existing(<out> <names>...): the names that are targets, in order.
function(rockfall_existing out)
  set(found "")
  foreach(name IN LISTS ARGN)
    if(TARGET ${name})
      list(APPEND found ${name})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# rockfall_first_existing(<out> <names>...): the first name that is a target, or empty.
function(rockfall_first_existing out)
  rockfall_existing(found ${ARGN})
  list(LENGTH found n)
  if(n GREATER 0)
    list(GET found 0 first)
    set(${out} ${first} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Links that name a project library (rf_*) are kept only when that library exists;
# imported dependencies are always kept so a typo fails loudly.
function(rockfall_filter_links out)
  set(kept "")
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^rf_" AND NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND kept ${lib})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# rockfall_library(<name> [RECURSE] SOURCES <patterns>... LINK <libs>...)
# A static library from the globbed sources; nothing at all when the glob is empty.
function(rockfall_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "SOURCES;LINK" ${ARGN})
  if(ARG_RECURSE)
    rockfall_glob(srcs RECURSE SOURCES ${ARG_SOURCES})
  else()
    rockfall_glob(srcs SOURCES ${ARG_SOURCES})
  endif()
  if(NOT srcs)
    message(STATUS "rockfall: ${name} skipped, no sources yet")
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  rockfall_filter_links(links ${ARG_LINK})
  target_link_libraries(${name} PUBLIC ${links})
endfunction()

# Test code itself builds with less optimisation and line tables only: that halves its compile
# time (gtest's macros at -O2 -g are costly) while the code under test keeps the tree's flags.
# The flags come after the build type's, so they win.
set(ROCKFALL_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1> -g1)

# rockfall_test(<name> <dir> [NORECURSE]): one GoogleTest executable from the .cpp files of
# <dir>, registered with ctest; skipped while <dir> has none.
function(rockfall_test name dir)
  cmake_parse_arguments(ARG "NORECURSE" "" "" ${ARGN})
  if(ARG_NORECURSE)
    rockfall_glob(srcs SOURCES ${dir}/*.cpp)
  else()
    rockfall_glob(srcs RECURSE SOURCES ${dir}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ROCKFALL_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE
    ${ROCKFALL_TEST_BASE} ${ROCKFALL_PLATFORM_LIBS} ${ROCKFALL_CORE}
    GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
