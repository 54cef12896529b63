# The browser build's test (tests/browser/run.mjs): Debian's chromium, driven by playwright-core,
# plays the page that `make web` built into ROCKFALL_WEB_SITE. It is skipped while there is no
# such build; with one, it needs `make test-web-deps` (playwright-core, pinned) and chromium.
# The sanitizer and fuzz trees test the native code only.
if(ROCKFALL_SANITIZE OR ROCKFALL_FUZZ)
  return()
endif()
find_program(ROCKFALL_NODE node)
if(NOT ROCKFALL_NODE)
  return()
endif()
set(ROCKFALL_WEB_SITE ${PROJECT_SOURCE_DIR}/build-web CACHE PATH
    "The browser build the browser test plays (make web)")
set(native "")
if(TARGET rockfall)
  set(native --native $<TARGET_FILE:rockfall>)  # its recording is played in the page
endif()
add_test(NAME browser_page
         COMMAND ${ROCKFALL_NODE} ${PROJECT_SOURCE_DIR}/tests/browser/run.mjs
                 --site ${ROCKFALL_WEB_SITE} --out ${PROJECT_BINARY_DIR}/browser-test ${native})
# 77: no browser build to test. Real time: the twenty seconds of play are played.
set_tests_properties(browser_page PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS browser)

# Recordings cross between the builds (the browser build under Node.js) into the same state.
if(TARGET rockfall)
  add_test(NAME replay_across_builds
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/browser/replay_across_builds.sh
                   $<TARGET_FILE:rockfall> ${ROCKFALL_WEB_SITE}
                   ${PROJECT_BINARY_DIR}/replay-across-builds)
  set_tests_properties(replay_across_builds PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
                                                       LABELS browser)
endif()
