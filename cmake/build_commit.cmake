# Writes build_commit.hpp with the commit the source tree is at ("-dirty" when it has
# changes that are not committed), or nothing when it is not a git checkout. Run at
# every build; the header is rewritten only when the commit changes.
#   cmake -DSOURCE_DIR=... -DINPUT=... -DOUTPUT=... -P build_commit.cmake
set(VESPERA_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12 --exclude=*
    OUTPUT_VARIABLE described
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status
    ERROR_QUIET)
  if(status EQUAL 0 AND described MATCHES "^[0-9a-f]+(-dirty)?$")
    set(VESPERA_COMMIT "${described}")
  endif()
endif()
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
