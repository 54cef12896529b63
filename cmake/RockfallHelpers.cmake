# Libraries and test programs made of the sources of a folder. Globs use CONFIGURE_DEPENDS: a
# new file re-runs configure on the next build and joins its target without editing CMake.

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

# rockfall_library(<name> [RECURSE] SOURCES <patterns>... LINK <libs>...)
# A static library from the globbed sources, linking exactly the libraries named.
function(rockfall_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "SOURCES;LINK" ${ARGN})
  if(ARG_RECURSE)
    rockfall_glob(srcs RECURSE SOURCES ${ARG_SOURCES})
  else()
    rockfall_glob(srcs SOURCES ${ARG_SOURCES})
  endif()
  if(NOT srcs)
    message(FATAL_ERROR "rockfall: no sources for ${name} (${ARG_SOURCES})")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# Test code itself builds with less optimisation and line tables only: that halves its compile
# time (gtest's macros at -O2 -g are costly) while the code under test keeps the tree's flags.
# The flags come after the build type's, so they win.
set(ROCKFALL_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1> -g1)

# rockfall_test(<name> <dir> [NORECURSE]): one GoogleTest executable from the .cpp files of
# <dir>, registered with ctest.
function(rockfall_test name dir)
  cmake_parse_arguments(ARG "NORECURSE" "" "" ${ARGN})
  if(ARG_NORECURSE)
    rockfall_glob(srcs SOURCES ${dir}/*.cpp)
  else()
    rockfall_glob(srcs RECURSE SOURCES ${dir}/*.cpp)
  endif()
  if(NOT srcs)
    message(FATAL_ERROR "rockfall: no tests in ${dir} for ${name}")
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ROCKFALL_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE
    rf_test_support ${ROCKFALL_PLATFORM_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
