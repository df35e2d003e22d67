# What `cmake --install` puts on a machine, made at build time: both programs, a manual
# page for each from its --help, the desktop entry with its icons drawn from the show,
# the AppStream metainfo, and the licence and README; and the Debian package of the
# same (scripts/package).
include(GNUInstallDirs)

install(TARGETS vespera vespera-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Manual pages: the programs' own --help through help2man, with the hand-written
# sections (keys, standard input, exit status) from man/PROGRAM.h2m (tools/man_page.sh).
find_program(VESPERA_HELP2MAN help2man)
if(NOT VESPERA_HELP2MAN)
  message(FATAL_ERROR "help2man is missing: install the Debian package help2man (apt-get install help2man)")
endif()
set(vespera_man_pages "")
function(vespera_man_page program summary)
  set(page "${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz")
  set(include "${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m")
  set(tool "${CMAKE_CURRENT_SOURCE_DIR}/tools/man_page.sh")
  add_custom_command(
    OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
    COMMAND "${tool}" "${VESPERA_HELP2MAN}" "$<TARGET_FILE:${program}>" ${program} ${PROJECT_VERSION} "${summary}"
            "${include}" "${page}"
    DEPENDS ${program} "${include}" "${tool}"
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  add_custom_target(${program}_man_page ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  set(vespera_man_pages ${vespera_man_pages} "$<TARGET_FILE:${program}>" "${page}" PARENT_SCOPE)
endfunction()
vespera_man_page(vespera-render "plays the show in virtual time to stills, frames, video and sound")
vespera_man_page(vespera "plays the 1995 intro 1ST VeSPeRa in a window")
if(VESPERA_TESTS)
  # Each page renders without a warning, with its sections, and names what --help lists.
  add_test(NAME ManPages.RenderAndKeepUpWithHelp
           COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/man_pages_test.sh" ${vespera_man_pages})
endif()

# The icon: the lucky star at its first turn, a poll after the plain star is drawn,
# taken by the renderer and cut square at the CRT's 4:3 with the black around it clear.
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG vespera_warnings)
set(icon_dir "${CMAKE_CURRENT_BINARY_DIR}/icons")
set(icon_screen "${icon_dir}/lucky_star.png")
add_custom_command(
  OUTPUT "${icon_screen}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
  COMMAND vespera-render --quiet --stop-after lucky_star "--shot=poll:18936=${icon_screen}"
  DEPENDS vespera-render
  COMMENT "Taking the icon's screen from the show"
  VERBATIM)
# The usual sizes of the icon theme, and the scalable icon of the same picture.
set(icons "")
foreach(size 16 24 32 48 64 128 256 512)
  set(icon "${icon_dir}/${size}x${size}/vespera.png")
  add_custom_command(
    OUTPUT "${icon}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}/${size}x${size}"
    COMMAND make_icon "${icon_screen}" 30 -8 260 216 ${size} "${icon}"
    DEPENDS make_icon "${icon_screen}"
    VERBATIM)
  list(APPEND icons "${icon}")
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
set(icon "${icon_dir}/scalable/vespera.svg")
add_custom_command(
  OUTPUT "${icon}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}/scalable"
  COMMAND make_icon "${icon_screen}" 30 -8 260 216 256 "${icon}"
  DEPENDS make_icon "${icon_screen}"
  VERBATIM)
list(APPEND icons "${icon}")
install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
add_custom_target(vespera_icons ALL DEPENDS ${icons})

install(FILES packaging/vespera.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# What software centres list, with this version and its date (SOURCE_DATE_EPOCH's when
# set, as for the changelog, so that the same commit gives the same file).
string(TIMESTAMP VESPERA_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(packaging/vespera.metainfo.xml.in "${CMAKE_CURRENT_BINARY_DIR}/org.vespera.vespera.metainfo.xml" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/org.vespera.vespera.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The documents. A Debian package carries the licence as its copyright file, made from
# LICENSE, and a changelog; other installs carry LICENSE itself.
option(VESPERA_DEBIAN_DOCS "Install the Debian copyright file and changelog in place of LICENSE" OFF)
set(VESPERA_PACKAGE_MAINTAINER "the vespera developers <vespera@users.noreply.invalid>"
    CACHE STRING "Maintainer of the Debian package, as NAME <ADDRESS>")
install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
if(VESPERA_DEBIAN_DOCS)
  # The copyright file in Debian's machine-readable form, with LICENSE's own words.
  include(cmake/licence.cmake)
  set(holders "${licence_holders}")
  set(terms "${licence_terms}")
  string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n" "\n " terms " ${terms}")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/debian/copyright"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n"
       "Comment: The programs carry the 8x8 and 8x16 VGA fonts, read at build time from\n"
       " the VGA BIOS image of Debian's vgabios package (LGPL-2.1); its copyright\n"
       " holders are listed in /usr/share/doc/vgabios/copyright.\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holders}\n"
       "License: Expat\n"
       "${terms}\n")
  # One entry for the version being built, dated by SOURCE_DATE_EPOCH when it is set
  # (scripts/package sets it to the last commit's time), so a rebuild gives the same bytes.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog"
       "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}.\n\n"
       " -- ${VESPERA_PACKAGE_MAINTAINER}  ${changelog_date}\n")
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
    COMMAND gzip -9nkf "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog"
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog"
    VERBATIM)
  add_custom_target(vespera_changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/debian/copyright" "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}")
else()
  install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# The Debian package: `cpack -G DEB` in a build configured by scripts/package.
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1995 DOS intro 1ST VeSPeRa, played natively and rendered to files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "vespera plays the 1995 DOS intro 1ST VeSPeRa natively: a window with the\n"
    "320x200 256-color screen, the square-wave tunes on the sound card, and the\n"
    "farewell text left on the terminal it was started from.\n"
    "\n"
    "vespera-render plays the same show in deterministic virtual time and writes it\n"
    "to PNG stills and frames, video (through ffmpeg), WAV or FLAC sound, a JSON\n"
    "trace and text.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESPERA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
