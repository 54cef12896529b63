# rockfall-server (server/) and its library rf_server, which the server tests link. Its
# dependencies are Debian packages (scripts/install-deps.sh): cpp-httplib, SQLite, libpqxx and
# OpenSSL. The schema migrations (server/migrations/<dialect>/NNNN_name.sql) are compiled in.

pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
find_package(OpenSSL REQUIRED)

# One generated source holds every migration as a raw string; editing a .sql file re-runs
# configure (CMAKE_CONFIGURE_DEPENDS), so the build never serves a stale schema.
function(rockfall_embed_migrations out)
  set(code "// Generated from server/migrations by cmake/RockfallServer.cmake; do not edit.\n")
  string(APPEND code "#include \"server/storage.h\"\n\nnamespace server {\n\n")
  string(APPEND code "const std::vector<Migration>& Migrations(SqlDialect dialect) {\n")
  foreach(dialect sqlite postgres)
    file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/server/migrations/${dialect}/*.sql)
    list(SORT files)
    set(entries "")
    foreach(f IN LISTS files)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
      get_filename_component(name ${f} NAME_WE)
      if(NOT name MATCHES "^([0-9]+)_(.+)$")
        message(FATAL_ERROR "migration ${f}: name it NNNN_what.sql")
      endif()
      math(EXPR version "${CMAKE_MATCH_1}")
      file(READ ${f} sql)
      string(APPEND entries "      {${version}, \"${CMAKE_MATCH_2}\", R\"rfsql(${sql})rfsql\"},\n")
    endforeach()
    string(APPEND code "  static const std::vector<Migration> ${dialect} = {\n${entries}  };\n")
  endforeach()
  string(APPEND code "  return dialect == SqlDialect::Postgres ? postgres : sqlite;\n}\n\n}  // namespace server\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${code}" @ONLY)
endfunction()

set(ROCKFALL_MIGRATIONS_CPP ${PROJECT_BINARY_DIR}/generated/server_migrations.cpp)
rockfall_embed_migrations(${ROCKFALL_MIGRATIONS_CPP})

rockfall_glob(ROCKFALL_SERVER_SOURCES SOURCES server/*.cpp)
list(REMOVE_ITEM ROCKFALL_SERVER_SOURCES ${PROJECT_SOURCE_DIR}/server/main.cpp)
add_library(rf_server STATIC ${ROCKFALL_SERVER_SOURCES} ${ROCKFALL_MIGRATIONS_CPP})
target_include_directories(rf_server PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(rf_server PUBLIC rf_game rf_engine PkgConfig::HTTPLIB PkgConfig::SQLITE3
                      PkgConfig::PQXX OpenSSL::Crypto Threads::Threads)

add_executable(rockfall-server server/main.cpp)
target_link_libraries(rockfall-server PRIVATE rf_server CLI11::CLI11)
# It replays recordings with the game built beside it.
add_dependencies(rockfall-server rockfall)

# The filler of the load test (bench/server/load.sh); not part of ctest.
if(ROCKFALL_BUILD_BENCH)
  add_executable(bench_server_fill bench/server/fill.cpp)
  target_link_libraries(bench_server_fill PRIVATE rf_server)
endif()
