# Installing the game like a desktop game: `cmake --install` (`make install PREFIX=...`) and a
# Debian package by CPack (`make package`). The files around the binary live in dist/linux/.
#
#   bin/rockfall
#   share/games/rockfall/            the assets, exactly as in the source tree
#   share/applications/rockfall.desktop
#   share/metainfo/<app id>.metainfo.xml
#   share/icons/hicolor/<N>x<N>/apps/rockfall.png, .../scalable/apps/rockfall.svg
#   share/man/man6/rockfall.6.gz     made from `rockfall --help` by help2man
#   share/doc/rockfall/              copyright, and changelog.gz made from the metainfo's releases

include(GNUInstallDirs)
include(RockfallChangelog)

# The game's name on the desktop: the AppStream id is the reverse-DNS of its home page. Both are
# placeholders until the game has a real home; change them together.
set(ROCKFALL_HOMEPAGE "https://rockfall.example")
set(ROCKFALL_APP_ID "example.rockfall.Rockfall")

# Not share/rockfall: with PREFIX=~/.local that is the player's data directory
# ($XDG_DATA_HOME/rockfall), and saves and assets would mix.
set(ROCKFALL_INSTALL_ASSETS_DIR ${CMAKE_INSTALL_DATADIR}/games/rockfall)
# Sizes of the hicolor theme's usual fixed-size folders.
set(ROCKFALL_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# The sanitizer and fuzz trees exist to test code; only an ordinary tree makes the desktop files.
if(ROCKFALL_SANITIZE OR ROCKFALL_FUZZ)
  set(ROCKFALL_INSTALL_DEFAULT OFF)
else()
  set(ROCKFALL_INSTALL_DEFAULT ON)
endif()
option(ROCKFALL_INSTALL "Make the desktop files and the install and package rules"
       ${ROCKFALL_INSTALL_DEFAULT})

# `make install` and `make package` build what they install themselves; installing must not
# build the whole tree (tests and benchmarks) a second time first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# rockfall_asset_lookup(<engine target>): where the game looks for its assets (engine/assets.cpp).
# The build tree gets an assets/ link beside its executables, so it finds the source tree's
# assets before any installed copy; an installed game finds its assets relative to itself
# (a moved prefix still works), then at the prefix it was configured for.
function(rockfall_asset_lookup target)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/assets ${PROJECT_BINARY_DIR}/assets SYMBOLIC)
  set(installed ${CMAKE_INSTALL_PREFIX}/${ROCKFALL_INSTALL_ASSETS_DIR})
  file(RELATIVE_PATH from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${installed})
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/engine/assets.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    ROCKFALL_ASSETS_FROM_BIN="${from_bin}" ROCKFALL_INSTALLED_ASSETS="${installed}")
endfunction()

# rockfall_install_game(<game target>): the install rules, the generated desktop files and
# the package.
function(rockfall_install_game game)
  if(NOT ROCKFALL_INSTALL)
    return()
  endif()
  set(dist ${PROJECT_SOURCE_DIR}/dist/linux)
  set(out ${PROJECT_BINARY_DIR}/dist)

  find_program(ROCKFALL_HELP2MAN help2man)
  if(NOT ROCKFALL_HELP2MAN)
    message(FATAL_ERROR "help2man not found: install help2man (scripts/install-deps.sh), or "
                        "configure with -DROCKFALL_INSTALL=OFF")
  endif()

  # The icons are rasterised by the same SVG loader the game draws its art with.
  add_executable(rockfall_svg_to_png ${dist}/svg_to_png.cpp)
  target_link_libraries(rockfall_svg_to_png PRIVATE PkgConfig::SDL2 PkgConfig::SDL2_IMAGE)
  set(icon_svg ${PROJECT_SOURCE_DIR}/assets/art/app_icon.svg)
  set(generated "")
  foreach(size IN LISTS ROCKFALL_ICON_SIZES)
    set(png ${out}/icons/hicolor/${size}x${size}/apps/rockfall.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/hicolor/${size}x${size}/apps
      COMMAND rockfall_svg_to_png ${icon_svg} ${size} ${png}
      DEPENDS rockfall_svg_to_png ${icon_svg}
      COMMENT "Icon ${size}x${size}" VERBATIM)
    list(APPEND generated ${png})
  endforeach()

  # help2man dates the page from SOURCE_DATE_EPOCH when set (reproducible packages).
  set(man ${out}/man/rockfall.6)
  add_custom_command(OUTPUT ${man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/man
    COMMAND ${ROCKFALL_HELP2MAN} --no-info --section=6 --name=${PROJECT_DESCRIPTION}
            --include=${dist}/rockfall.h2m --output=${man} $<TARGET_FILE:${game}>
    COMMAND gzip -9nf ${man}
    DEPENDS ${game} ${dist}/rockfall.h2m
    COMMENT "Man page rockfall(6)" VERBATIM)
  list(APPEND generated ${man}.gz)

  configure_file(${dist}/rockfall.metainfo.xml.in ${out}/${ROCKFALL_APP_ID}.metainfo.xml @ONLY)
  # The release notes are kept once, in the metainfo; configure_file above reruns this on a change.
  set(ROCKFALL_MAINTAINER "Rockfall developers <games@rockfall.example>")
  rockfall_debian_changelog(${dist}/rockfall.metainfo.xml.in ${out}/changelog "${ROCKFALL_MAINTAINER}")
  add_custom_command(OUTPUT ${out}/doc/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${out}/changelog ${out}/doc/changelog
    COMMAND gzip -9nf ${out}/doc/changelog
    DEPENDS ${out}/changelog
    COMMENT "Changelog" VERBATIM)
  list(APPEND generated ${out}/doc/changelog.gz)
  add_custom_target(rockfall_desktop_files ALL DEPENDS ${generated})

  install(TARGETS ${game} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # All of the assets and nothing else: a recording names the digest of the asset folder, so a
  # run recorded in the build tree replays in the installed game.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${ROCKFALL_INSTALL_ASSETS_DIR})
  install(FILES ${dist}/rockfall.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${out}/${ROCKFALL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${out}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME rockfall.svg)
  install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${dist}/copyright ${out}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The Debian package: rockfall_<version>_<arch>.deb, installed under /usr.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME rockfall)
  set(CPACK_PACKAGE_VENDOR "Rockfall developers")
  set(CPACK_PACKAGE_CONTACT "${ROCKFALL_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  # Lines of at most 80 columns, as dpkg shows them.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
      "Your character runs along the ground without stopping; a tap turns it round."
      "Rocks and fireballs fall in waves that grow harder with every level. Carry the"
      "gems that landed rocks leave into the throw zone to bank them, and spend them"
      "on a shield, a speed boost, a continue after a death or a new character. The"
      "longest run you survive is your best time.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ROCKFALL_HOMEPAGE})
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The shared libraries' packages come from dpkg-shlibdeps; the font is opened by path.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
  include(CPack)
endfunction()

# rockfall_install_tests(): the installed game and the package, checked as a player's machine
# meets them (tests/install).
function(rockfall_install_tests)
  if(NOT ROCKFALL_INSTALL OR NOT TARGET rockfall_desktop_files)
    return()
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/tests/install)
  string(JOIN " " sizes ${ROCKFALL_ICON_SIZES})
  add_test(NAME installed_game
           COMMAND bash ${dir}/installed_game_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_VERSION} ${ROCKFALL_APP_ID} ${sizes})
  add_test(NAME debian_package
           COMMAND bash ${dir}/package_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
                   ${ROCKFALL_APP_ID})
  add_test(NAME debian_changelog
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
                   -DOUT=${PROJECT_BINARY_DIR}/Testing/changelog_test.changelog -P ${dir}/changelog_test.cmake)
  set_tests_properties(installed_game debian_package debian_changelog PROPERTIES
                       TIMEOUT 300 LABELS install)
endfunction()
