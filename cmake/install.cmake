# What `cmake --install BUILD [--prefix P]` puts where (P is /usr/local unless
# given), and the Debian package `cpack -G DEB` makes in the build folder from
# the same rules (P is /usr there):
#   P/bin/quorvanel                    the launcher: starts the program in
#                                      P/lib/quorvanel, passes its exit code on
#   P/bin/quorvanel-capture            a link to the capture tool
#   P/lib/quorvanel/quorvanel          the program, and the music it reads from
#   P/lib/quorvanel/quorvanel.mod      its working directory
#   P/lib/quorvanel/quorvanel-capture  the capture tool, which finds the module
#                                      beside its real place
#   P/share/man/man1/quorvanel.1.gz    the man pages (docs/quorvanel.1,
#   P/share/man/man1/quorvanel-capture.1.gz      docs/quorvanel-capture.1)
#   P/share/doc/quorvanel/copyright    who holds the copyright, and that no
#                                      licence has been granted (COPYRIGHT)
#   P/share/doc/quorvanel/changelog.gz the package's changes (cmake/deb/changelog)
# The launcher finds lib/quorvanel from its own place, so the tree can be
# moved as a whole.
if(NOT TARGET quorvanel)
  return()
endif()

set(QUORVANEL_PKG_DIR lib/quorvanel)

install(TARGETS quorvanel RUNTIME DESTINATION ${QUORVANEL_PKG_DIR})
install(FILES ${CMAKE_BINARY_DIR}/quorvanel.mod DESTINATION ${QUORVANEL_PKG_DIR})
# The launcher, with the project's version written in.
set(QUORVANEL_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/tools/launcher/quorvanel.sh ${CMAKE_BINARY_DIR}/install/quorvanel @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/quorvanel DESTINATION bin)

if(TARGET quorvanel-capture)
  install(TARGETS quorvanel-capture RUNTIME DESTINATION ${QUORVANEL_PKG_DIR})
  # A relative link: the tool reads its real place from /proc/self/exe, and
  # finds the module there when the working directory has none.
  set(capture_link ${CMAKE_BINARY_DIR}/install/quorvanel-capture)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
  file(CREATE_LINK ../${QUORVANEL_PKG_DIR}/quorvanel-capture ${capture_link} SYMBOLIC)
  install(FILES ${capture_link} DESTINATION bin)
endif()

# The man pages and the changelog, compressed as Debian keeps them (gzip -n:
# the same bytes on every build).
set(compressed_files "")
foreach(source docs/quorvanel.1 docs/quorvanel-capture.1 cmake/deb/changelog)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/install/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND compressed_files ${copy}.gz)
endforeach()
add_custom_target(manpage ALL DEPENDS ${compressed_files})
install(FILES ${CMAKE_BINARY_DIR}/install/quorvanel.1.gz ${CMAKE_BINARY_DIR}/install/quorvanel-capture.1.gz
        DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/install/changelog.gz DESTINATION share/doc/quorvanel)
install(FILES ${CMAKE_SOURCE_DIR}/COPYRIGHT DESTINATION share/doc/quorvanel RENAME copyright)

# ---- the Debian package ----------------------------------------------------
# The project has no mail address of its own yet: .invalid says so (no mail
# reaches it); a packager gives theirs.
set(QUORVANEL_PACKAGE_MAINTAINER "Ostrevandine <quorvanel@ostrevandine.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
if(QUORVANEL_PACKAGE_MAINTAINER STREQUAL "Quorvanel developers <quorvanel@localhost>")
  # The earlier default, which lintian refuses, in a build folder made before.
  set(QUORVANEL_PACKAGE_MAINTAINER "Ostrevandine <quorvanel@ostrevandine.invalid>"
      CACHE STRING "The Maintainer field of the Debian package" FORCE)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvanel)
set(CPACK_PACKAGE_VENDOR Ostrevandine)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time text-mode demo with its own tracker music")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvanel plays its tracker module and, in step with the music, draws star\n"
    "transitions, sine-bent logos, rings of dots, a zooming greetings scroller,\n"
    "a glenz object, a wavy curtain and a plasma on an 80 x 50 character\n"
    "terminal screen in the 16 classic console colours. quorvanel-capture\n"
    "renders the same show into pictures, sound and video.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A demo is no game (Debian keeps games in /usr/games): misc.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVANEL_PACKAGE_MAINTAINER}")
# The capture's video needs ffmpeg; its pictures of characters the show does
# not draw itself take a console font.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg, console-setup-linux")
# Depends: the libraries the binaries link, with the versions they need, as
# dpkg-shlibdeps reads them (dpkg-dev; CPack picks the binaries out with
# `file`); without either, the names by hand.
find_program(QUORVANEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QUORVANEL_FILE file)
if(QUORVANEL_DPKG_SHLIBDEPS AND QUORVANEL_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libopenmpt0, libportaudio2, libasound2, libpng16-16, zlib1g")
endif()
include(CPack)
