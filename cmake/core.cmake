# The layers every build has, from the ground up. An include may point only down;
# scripts/check_layers checks the sources, and each library links only the layers below it.

# Vocabulary: time units and the cost table, key codes and the PC keyboard, error numbers.
add_library(vespera_base STATIC src/base/keys.cpp src/base/key_table.cpp src/base/quoting.cpp src/base/speed_range.cpp
                               src/base/guard_main.cpp src/base/option_words.cpp src/base/key_words.cpp)
target_include_directories(vespera_base PUBLIC src)
target_link_libraries(vespera_base PRIVATE vespera_warnings)

# The core: the host ports (header only), screen, music, system and the show. No platform here.
add_library(vespera_core STATIC
  src/screen/cp437.cpp
  src/screen/fill.cpp
  src/screen/lines.cpp
  src/screen/palette.cpp
  src/screen/raster.cpp
  src/screen/screen.cpp
  src/screen/text_dump.cpp
  src/screen/world_window.cpp
  "${FONT_SOURCE}"
  src/music/music_string.cpp
  src/music/player.cpp
  src/system/error_report.cpp
  src/system/system.cpp
  src/sequence/greetings_and_farewell.cpp
  src/sequence/intro.cpp
  src/sequence/logo_and_credits.cpp
  src/sequence/lucky_star.cpp
  src/sequence/opening_and_story.cpp
  src/sequence/party_and_intermission.cpp
  src/sequence/sweeps_and_first_tune.cpp)
target_link_libraries(vespera_core PUBLIC vespera_base PRIVATE vespera_build_settings vespera_warnings)

# The platforms at the edge: the speaker model they all play, then one library each.
add_library(vespera_speaker STATIC src/platform/square_synth.cpp)
target_link_libraries(vespera_speaker PUBLIC vespera_base PRIVATE vespera_warnings)

# The real-time pace of the window and the page, its clock given by each.
add_library(vespera_real_time_pace STATIC src/platform/real_time_pace.cpp)
target_link_libraries(vespera_real_time_pace PUBLIC vespera_base PRIVATE vespera_warnings)

# The screen read as lines of text, for the window's --captions and the page's live region.
add_library(vespera_screen_lines STATIC src/platform/screen_lines.cpp)
target_link_libraries(vespera_screen_lines PUBLIC vespera_core PRIVATE vespera_warnings)

# What of the screen changed since it was shown, and the picture scaled on the CPU: for
# the window and the page, with no window system in them.
add_library(vespera_picture STATIC src/platform/shown_screen.cpp src/platform/picture_scaler.cpp)
target_link_libraries(vespera_picture PUBLIC vespera_core PRIVATE vespera_warnings)

add_library(vespera_virtual STATIC src/platform/virtual/virtual_host.cpp src/platform/virtual/key_script.cpp)
target_link_libraries(vespera_virtual PUBLIC vespera_core vespera_speaker PRIVATE vespera_warnings)

# The show's driving above the platforms, for the window and the page alike: rounds,
# --loop, travel between scenes and the scene keys. No command line.
add_library(vespera_driver STATIC src/app/show_driver.cpp src/app/travel_host.cpp)
target_link_libraries(vespera_driver PUBLIC vespera_virtual PRIVATE vespera_warnings)

# The show's screens as hashes, built natively and in WebAssembly: the web build's test
# runs both and compares them (cmake/web.cmake).
if(VESPERA_TESTS OR EMSCRIPTEN)
  add_executable(vespera_exactness tools/exactness.cpp)
  target_link_libraries(vespera_exactness PRIVATE vespera_virtual vespera_warnings)
  if(EMSCRIPTEN)
    target_link_options(vespera_exactness PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1)
  endif()
endif()
