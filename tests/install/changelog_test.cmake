# cmake -DSOURCE=<repo> -DOUT=<file> -P changelog_test.cmake: the Debian changelog made from a
# metainfo fixture is exactly the expected one.
cmake_minimum_required(VERSION 3.20)
list(APPEND CMAKE_MODULE_PATH ${SOURCE}/cmake)
include(RockfallChangelog)
set(dir ${SOURCE}/tests/install/changelog)
rockfall_debian_changelog(${dir}/releases.metainfo.xml ${OUT} "Maintainer <m@example.org>")
file(READ ${OUT} got)
file(READ ${dir}/expected.changelog want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "changelog differs from ${dir}/expected.changelog:\n${got}")
endif()
