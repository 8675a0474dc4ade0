# Installation (`make install`, `cmake --install`) and the Debian package (`make package`).
# Everything is placed by GNUInstallDirs below the prefix; nothing of the build folder
# is written into what is installed.

set(VARNEL_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
# Installing (and packaging) needs only the installed targets built, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(VARNEL_APP_ID org.varnel.Varnel)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

install(TARGETS varnel vrltool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT engine)
if(TARGET varnel_movie)
  install(TARGETS varnel_movie LIBRARY DESTINATION ${VARNEL_MOVIE_MODULE_INSTALL_DIR} COMPONENT movie)
  install(TARGETS varnel_movie_player RUNTIME DESTINATION ${VARNEL_MOVIE_MODULE_INSTALL_DIR} COMPONENT movie)
endif()

# The icon, drawn by a script at build time in the usual hicolor sizes.
set(VARNEL_ICON_SIZES 16 32 48 64 128 256)
set(VARNEL_ICON_DIR ${CMAKE_BINARY_DIR}/dist/icons)
set(VARNEL_ICON_FILES)
foreach(size IN LISTS VARNEL_ICON_SIZES)
  list(APPEND VARNEL_ICON_FILES ${VARNEL_ICON_DIR}/${size}x${size}.png)
endforeach()
add_custom_command(OUTPUT ${VARNEL_ICON_FILES}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make_icon.py ${VARNEL_ICON_DIR} ${VARNEL_ICON_SIZES}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_icon.py
  COMMENT "Drawing the icon")

# The manual pages, from the README's and docs/tools.md's tables (one source for both).
set(VARNEL_MAN_DIR ${CMAKE_BINARY_DIR}/dist/man)
add_custom_command(OUTPUT ${VARNEL_MAN_DIR}/varnel.6.gz ${VARNEL_MAN_DIR}/vrltool.1.gz
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make_manpages.py ${CMAKE_SOURCE_DIR} ${VARNEL_MAN_DIR}
    ${PROJECT_VERSION}
  COMMAND gzip -9 -n -f ${VARNEL_MAN_DIR}/varnel.6 ${VARNEL_MAN_DIR}/vrltool.1
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_manpages.py ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/tools.md
  COMMENT "Writing the manual pages")

# Debian wants a compressed changelog and a copyright file in the package's doc folder.
set(VARNEL_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/dist/doc)
configure_file(${VARNEL_DIST_DIR}/changelog.in ${VARNEL_DOC_BUILD_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${VARNEL_DOC_BUILD_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${VARNEL_DOC_BUILD_DIR}/changelog > ${VARNEL_DOC_BUILD_DIR}/changelog.gz
  DEPENDS ${VARNEL_DOC_BUILD_DIR}/changelog)
configure_file(${VARNEL_DIST_DIR}/${VARNEL_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/dist/${VARNEL_APP_ID}.metainfo.xml @ONLY)

add_custom_target(varnel_dist ALL DEPENDS ${VARNEL_ICON_FILES} ${VARNEL_MAN_DIR}/varnel.6.gz ${VARNEL_MAN_DIR}/vrltool.1.gz
  ${VARNEL_DOC_BUILD_DIR}/changelog.gz)
# `vrltool package` gives a game without an icon of its own the engine's, from the build
# folder too.
add_dependencies(vrltool varnel_dist)

foreach(size IN LISTS VARNEL_ICON_SIZES)
  install(FILES ${VARNEL_ICON_DIR}/${size}x${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${VARNEL_APP_ID}.png COMPONENT engine)
endforeach()
install(FILES ${VARNEL_DIST_DIR}/${VARNEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT engine)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VARNEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT engine)
install(FILES ${VARNEL_MAN_DIR}/varnel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT engine)
install(FILES ${VARNEL_MAN_DIR}/vrltool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT engine)
install(FILES README.md ${VARNEL_DOC_BUILD_DIR}/changelog.gz ${VARNEL_DIST_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT engine)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT engine)
if(TARGET varnel_movie)
  install(FILES ${VARNEL_DOC_BUILD_DIR}/changelog.gz ${VARNEL_DIST_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnel-movie COMPONENT movie)
endif()

# `make uninstall`: removes what the last install wrote, as listed in install_manifest.txt.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${VARNEL_DIST_DIR}/uninstall.cmake
  COMMENT "Removing the installed files")

# The Debian package. The movie module goes into a package of its own, which the
# engine's package only recommends: libmpv and its many libraries are needed only by
# games with movies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VENDOR "The varnel developers")
set(VARNEL_PACKAGE_CONTACT "The varnel developers <varnel@example.org>" CACHE STRING "Maintainer of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${VARNEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runtime engine for Japanese visual novels")

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL engine)
if(TARGET varnel_movie)
  list(APPEND CPACK_COMPONENTS_ALL movie)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "misc", not "games": the package holds the engine, not a game.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENGINE_PACKAGE_NAME varnel)
# CPack puts the package summary first; the component text is the long description.
set(CPACK_COMPONENT_ENGINE_DESCRIPTION "varnel plays visual novels made of packed data archives: scenario
scripts, pictures, sounds, voices, music and animations. vrltool builds and
checks such games.")
# The message window needs a face with Japanese glyphs; any will do (the engine asks
# fontconfig for one), and the libraries' own dependencies come from shlibdeps. Qt loads
# its platform plugins at run time, so shlibdeps cannot see that a Wayland session
# without X needs Qt's Wayland plugin.
set(CPACK_DEBIAN_ENGINE_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic, qt6-wayland")
set(CPACK_DEBIAN_ENGINE_PACKAGE_RECOMMENDS "varnel-movie (= ${PROJECT_VERSION}), fonts-ipafont-mincho")
# Self-voicing speaks through the desktop's speech service; libspeechd (from shlibdeps)
# only talks to it, and a player who never turns it on needs none.
set(CPACK_DEBIAN_ENGINE_PACKAGE_SUGGESTS "speech-dispatcher")
set(CPACK_DEBIAN_MOVIE_PACKAGE_NAME varnel-movie)
set(CPACK_DEBIAN_MOVIE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_MOVIE_PACKAGE_DEPENDS "varnel (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_MOVIE_DESCRIPTION "The movie module of the varnel engine, built on libmpv: the engine loads
it to play a game's movies.")
include(CPack)
