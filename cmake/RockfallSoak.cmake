# The short soak run of CI: five minutes of game time headless (well under a minute of wall
# time), the bot playing with random input and random SDK answers on top, failing on a leak or
# a stuck screen. The long soak is the same command with more seconds (see the README).
set(ROCKFALL_SOAK_DIR ${PROJECT_BINARY_DIR}/soak-data)
# Every soak starts from a fresh install.
add_test(NAME soak_short_fresh_data COMMAND ${CMAKE_COMMAND} -E rm -rf ${ROCKFALL_SOAK_DIR})
set_tests_properties(soak_short_fresh_data PROPERTIES FIXTURES_SETUP rockfall_soak)
add_test(NAME soak_short
         COMMAND rockfall --headless --soak 300 --seed 1 --data-dir ${ROCKFALL_SOAK_DIR})
set_tests_properties(soak_short PROPERTIES FIXTURES_REQUIRED rockfall_soak TIMEOUT 300
                                           LABELS soak)
# AddressSanitizer keeps up to 256 MB of freed memory in its quarantine, which fills over a
# long run and would count as growth against the soak's 64 MB check: 16 MB keeps use-after-
# free detection for recent frees and the check meaningful. Appended, so that the options
# the sanitizer suite runs with (make test-sanitize) stay.
if(ROCKFALL_SANITIZE MATCHES "address")
  if(CMAKE_VERSION VERSION_LESS 3.22)
    set_tests_properties(soak_short PROPERTIES ENVIRONMENT "ASAN_OPTIONS=quarantine_size_mb=16")
  else()
    set_tests_properties(soak_short PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::quarantine_size_mb=16")
  endif()
endif()
