# The Windows programs (scripts/windows builds them with cmake/mingw-w64-x86_64.cmake):
# each one .exe linked statically, so that nothing but Windows' own DLLs is needed beside
# it, with its resources: the icon, the version information, and the manifest that makes
# the process's code page UTF-8.
enable_language(RC)
# FLAC and Opus build themselves with stack protection and checked memcpy, whose runtime
# mingw keeps in libssp: linked last, after every library.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")
set(VESPERA_WINDOWS_ICON "" CACHE FILEPATH "The programs' icon (.ico); scripts/windows makes it from the show")
include(cmake/licence.cmake)
set(HOLDERS "${licence_holders}")
set(ICON_LINE "")
if(VESPERA_WINDOWS_ICON)
  set(ICON_LINE "1 ICON \"${VESPERA_WINDOWS_ICON}\"")
endif()
foreach(program vespera vespera-render)
  if(program STREQUAL "vespera")
    set(SUMMARY "vespera: the 1995 intro 1ST VeSPeRa in a window")
  else()
    set(SUMMARY "vespera-render: the show in virtual time to stills, frames, video and sound")
  endif()
  set(PROGRAM ${program})
  set(MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/windows/${program}.manifest")
  configure_file(packaging/windows/program.manifest.in "${MANIFEST}" @ONLY)
  configure_file(packaging/windows/program.rc.in "${CMAKE_CURRENT_BINARY_DIR}/windows/${program}.rc" @ONLY)
  set(resources "${CMAKE_CURRENT_BINARY_DIR}/windows/${program}.rc")
  set_source_files_properties("${resources}" PROPERTIES OBJECT_DEPENDS "${MANIFEST};${VESPERA_WINDOWS_ICON}")
  target_sources(${program} PRIVATE "${resources}")
  target_link_options(${program} PRIVATE -static)
endforeach()
