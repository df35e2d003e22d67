# What is made at build time for the sources: the VGA fonts, the settings fixed when
# the programs are built, and the commit they are built from.

# The VGA fonts, read from Debian's VGA BIOS image at build time.
set(VESPERA_VGABIOS "/usr/share/vgabios/vgabios.bin" CACHE FILEPATH "VGA BIOS image holding the 8x8 and 8x16 fonts")
if(NOT EXISTS "${VESPERA_VGABIOS}")
  message(FATAL_ERROR "The VGA BIOS image ${VESPERA_VGABIOS} is missing: install the Debian package vgabios "
                      "(apt-get install vgabios), or set VESPERA_VGABIOS to another image.")
endif()
# A cross build for another system cannot run its own programs: it is given the build
# machine's extract_fonts (scripts/windows compiles it).
set(VESPERA_EXTRACT_FONTS "" CACHE FILEPATH "extract_fonts built for this machine, for a cross build")
if(VESPERA_EXTRACT_FONTS)
  add_executable(extract_fonts IMPORTED)
  set_target_properties(extract_fonts PROPERTIES IMPORTED_LOCATION "${VESPERA_EXTRACT_FONTS}")
else()
  add_executable(extract_fonts tools/extract_fonts.cpp)
endif()
if(EMSCRIPTEN)
  # Run under node at build time, reading and writing the machine's files.
  target_link_options(extract_fonts PRIVATE -sNODERAWFS=1)
endif()
set(FONT_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/fonts.cpp")
add_custom_command(
  OUTPUT "${FONT_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND extract_fonts "${VESPERA_VGABIOS}" "${FONT_SOURCE}"
  DEPENDS extract_fonts "${VESPERA_VGABIOS}"
  COMMENT "Extracting the VGA fonts from ${VESPERA_VGABIOS}")

# The bulletin board's telephone number on the farewell screen: fixed when the program
# is built, printable ASCII, at most 26 characters so the board line fits on its row.
set(VESPERA_BOARD_PHONE_NUMBER "+00-000-555-195" CACHE STRING "Telephone number printed on the farewell screen")
string(LENGTH "${VESPERA_BOARD_PHONE_NUMBER}" phone_length)
string(FIND "${VESPERA_BOARD_PHONE_NUMBER}" "\"" phone_quote)
string(FIND "${VESPERA_BOARD_PHONE_NUMBER}" "\\" phone_backslash)
if(phone_length GREATER 26 OR NOT VESPERA_BOARD_PHONE_NUMBER MATCHES "^[ -~]*$" OR phone_quote GREATER -1
   OR phone_backslash GREATER -1)
  message(FATAL_ERROR "VESPERA_BOARD_PHONE_NUMBER must be at most 26 printable ASCII characters, "
                      "without quotes or backslashes")
endif()
# The settings fixed when the programs are built, in one generated header.
configure_file(src/build_settings.hpp.in "${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.hpp" @ONLY)
add_library(vespera_build_settings INTERFACE)
target_include_directories(vespera_build_settings INTERFACE "${CMAKE_CURRENT_BINARY_DIR}/generated")
# The commit, looked up at every build (the header changes only with the commit).
set(COMMIT_HEADER "${CMAKE_CURRENT_BINARY_DIR}/generated/build_commit.hpp")
add_custom_target(vespera_build_commit
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/src/build_commit.hpp.in -DOUTPUT=${COMMIT_HEADER}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_commit.cmake
  BYPRODUCTS "${COMMIT_HEADER}"
  COMMENT "")
add_dependencies(vespera_build_settings vespera_build_commit)
