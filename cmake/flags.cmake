# The flags every target is compiled with: exact float rounding, the warnings, and the
# sanitizers or the fuzzer's instrumentation a preset asks for.

# The show's pixels and samples depend on every float operation being rounded as it
# is written: no fused multiply-adds, whatever the target machine offers.
add_compile_options(-ffp-contract=off)

add_library(vespera_warnings INTERFACE)
target_compile_options(vespera_warnings INTERFACE -Wall -Wextra -Wconversion -Wdouble-promotion $<$<BOOL:${VESPERA_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Clang's -Wconversion also warns of every sign change and its -Wdouble-promotion of
  # every promotion the world window's arithmetic means; GCC's do not: the same warnings
  # as the GCC build (the web build and the fuzz targets are built with clang).
  target_compile_options(vespera_warnings INTERFACE -Wno-sign-conversion -Wno-double-promotion)
endif()

if(EMSCRIPTEN)
  # The program's errors are C++ exceptions: they need the flag at every compile and link.
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
endif()

if(VESPERA_SANITIZE)
  add_compile_options(-fsanitize=${VESPERA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VESPERA_SANITIZE})
endif()

if(VESPERA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VESPERA_FUZZ needs clang (libFuzzer): configure with the fuzz preset or CXX=clang++")
  endif()
  if(VESPERA_FUZZ_COVERAGE)
    # Source-based coverage, to replay a corpus and count the lines it reaches.
    add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
    add_link_options(-fprofile-instr-generate)
  else()
    # Every library gets the fuzzer's coverage hooks and both sanitizers, so a finding
    # in the core stops the run where it happens.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()
