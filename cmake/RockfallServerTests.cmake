# server_tests: the service's API and storage against SQLite and against a real PostgreSQL,
# which a ctest fixture starts on loopback (scripts/test-postgres.sh) for these tests and stops
# after them; the game and the server as processes, end to end.

rockfall_glob(ROCKFALL_SERVER_TEST_SOURCES RECURSE SOURCES tests/server/*.cpp)
add_executable(server_tests ${ROCKFALL_SERVER_TEST_SOURCES})
target_include_directories(server_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(server_tests PRIVATE ${ROCKFALL_TEST_COMPILE_OPTIONS})
target_link_libraries(server_tests PRIVATE rf_server rf_test_support ${ROCKFALL_PLATFORM_LIBS}
                      GTest::gmock GTest::gtest GTest::gtest_main)
target_compile_definitions(server_tests PRIVATE
  ROCKFALL_EXE="$<TARGET_FILE:rockfall>" ROCKFALL_SERVER_EXE="$<TARGET_FILE:rockfall-server>")
add_dependencies(server_tests rockfall rockfall-server)

set(ROCKFALL_TEST_POSTGRES_DIR ${PROJECT_BINARY_DIR}/test-postgres)
add_test(NAME postgres_start
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/test-postgres.sh start ${ROCKFALL_TEST_POSTGRES_DIR})
add_test(NAME postgres_stop
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/test-postgres.sh stop ${ROCKFALL_TEST_POSTGRES_DIR})
set_tests_properties(postgres_start PROPERTIES FIXTURES_SETUP postgres)
set_tests_properties(postgres_stop PROPERTIES FIXTURES_CLEANUP postgres)
gtest_discover_tests(server_tests DISCOVERY_TIMEOUT 60
  PROPERTIES FIXTURES_REQUIRED postgres
             ENVIRONMENT ROCKFALL_TEST_POSTGRES_DIR=${ROCKFALL_TEST_POSTGRES_DIR})
