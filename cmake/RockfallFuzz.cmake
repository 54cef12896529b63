# ROCKFALL_FUZZ: the libFuzzer targets of tests/fuzz, one per source file (tests/fuzz/replay.cpp
# -> fuzz_replay), for a separate clang build tree, usually with the sanitizers on:
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DROCKFALL_FUZZ=ON \
#         -DROCKFALL_SANITIZE=address,undefined -DROCKFALL_BUILD_TESTS=OFF
# `make fuzz` does that and runs each target for FUZZ_SECONDS on its seed corpus in
# tests/fuzz/corpus/<name>.

option(ROCKFALL_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(ROCKFALL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR
      "ROCKFALL_FUZZ needs clang with libFuzzer (e.g. -DCMAKE_CXX_COMPILER=clang++-14; Debian "
      "packages clang-14 and libclang-rt-14-dev), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # Coverage feedback for everything the targets reach; the fuzzer's main only in the targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Conversions that lose a value: a float beyond the range of its integer (undefined), and an
  # integer narrowed on its way into a smaller type (defined, but in a reader of outside input
  # nearly always a fault). Each finding stops the fuzzer. The sign-change check stays off:
  # libstdc++'s own <charconv> trips it on every byte above 127.
  set(ROCKFALL_FUZZ_CONVERSION_CHECKS "float-cast-overflow,implicit-integer-truncation")
  add_compile_options(-fsanitize=${ROCKFALL_FUZZ_CONVERSION_CHECKS}
                      -fno-sanitize-recover=${ROCKFALL_FUZZ_CONVERSION_CHECKS})
  add_link_options(-fsanitize=${ROCKFALL_FUZZ_CONVERSION_CHECKS})
endif()

# Called once the libraries exist.
function(rockfall_fuzz_targets)
  rockfall_glob(srcs SOURCES tests/fuzz/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_${name} PRIVATE rf_content rf_game rf_engine)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
