# The native tests: one binary per platform the tests need, each test found by ctest.
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Threads REQUIRED)

# The core, the virtual host and the renderer: no SDL on this binary's include path.
add_executable(vespera_tests
  tests/app/player_options_tests.cpp
  tests/app/show_driver_tests.cpp
  tests/app/travel_host_tests.cpp
  tests/base/keys_tests.cpp
  tests/base/pace_tests.cpp
  tests/base/quoting_tests.cpp
  tests/music/music_string_tests.cpp
  tests/music/player_tests.cpp
  tests/platform/child_process_tests.cpp
  tests/platform/picture_tests.cpp
  tests/platform/pointer_timeout_tests.cpp
  tests/platform/real_time_pace_tests.cpp
  tests/platform/screen_png_tests.cpp
  tests/platform/music_clock_tests.cpp
  tests/platform/scene_keys_tests.cpp
  tests/platform/screen_lines_tests.cpp
  tests/platform/sound_level_tests.cpp
  tests/platform/viewer_pause_tests.cpp
  tests/programs/allocation_tests.cpp
  tests/programs/fault_tests.cpp
  tests/programs/program_tests.cpp
  tests/render/bt709_tests.cpp
  tests/render/contact_sheet_tests.cpp
  tests/render/failure_tests.cpp
  tests/render/frame_files_tests.cpp
  tests/render/outputs_tests.cpp
  tests/render/plan_tests.cpp
  tests/render/progress_tests.cpp
  tests/render/renderer_start_tests.cpp
  tests/render/renderer_tests.cpp
  tests/render/video_tests.cpp
  tests/screen/lines_tests.cpp
  tests/screen/screen_tests.cpp
  tests/screen/text_dump_tests.cpp
  tests/screen/world_and_fill_tests.cpp
  tests/sequence/greetings_and_farewell_tests.cpp
  tests/sequence/logo_and_credits_tests.cpp
  tests/sequence/lucky_star_tests.cpp
  tests/sequence/opening_and_story_tests.cpp
  tests/sequence/party_and_intermission_tests.cpp
  tests/sequence/sequence_tests.cpp
  tests/sequence/sweeps_and_first_tune_tests.cpp
  tests/system/system_tests.cpp)
target_link_libraries(vespera_tests PRIVATE vespera_render vespera_picture vespera_app vespera_driver vespera_real_time_pace
                                    vespera_screen_lines GIF::GIF)

# The real-time host's threads and sound path, with SDL's dummy and disk drivers.
add_executable(vespera_sdl_tests
  tests/platform/sdl/realtime_player_tests.cpp
  tests/platform/sdl/screenshot_file_tests.cpp
  tests/platform/sdl/sdl_keys_tests.cpp
  tests/platform/sdl/sdl_video_tests.cpp
  tests/platform/sdl/terminal_console_tests.cpp
  tests/platform/sdl/viewer_waits_tests.cpp
  tests/platform/sdl/window_events_tests.cpp)
target_link_libraries(vespera_sdl_tests PRIVATE vespera_sdl)

# Tests in a real X server (Xvfb).
add_executable(vespera_xtests tests/programs/fault_xtests.cpp tests/programs/program_xtests.cpp tests/programs/travel_xtests.cpp
                              tests/platform/sdl/sdl_host_xtests.cpp)
target_link_libraries(vespera_xtests PRIVATE vespera_sdl X11::X11 X11::Xfixes PNG::PNG)

# The Windows programs of scripts/windows under Wine, beside the Linux ones (scripts/test
# builds them first; without them the tests skip). One at a time: they share Wine's prefix.
set(VESPERA_WINDOWS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/build-windows/zip/vespera-${PROJECT_VERSION}-windows-x64"
    CACHE PATH "The unpacked folder of the Windows zip, for the tests under Wine")
add_executable(vespera_wine_xtests tests/windows/wine_xtests.cpp)
target_link_libraries(vespera_wine_xtests PRIVATE X11::X11)
target_compile_definitions(vespera_wine_xtests PRIVATE VESPERA_WINDOWS_DIR="${VESPERA_WINDOWS_DIR}")

# The key soak of scripts/soak: whole shows under random Escapes and key storms.
add_executable(vespera_soak tools/soak.cpp)
target_link_libraries(vespera_soak PRIVATE vespera_virtual Threads::Threads vespera_warnings)
add_test(NAME KeySoak.TwentyWholeShows COMMAND vespera_soak 20 --jobs 2)
# The README's still and its package lists, as the renderer and scripts/setup.sh have them.
add_test(NAME Readme.StillAndPackageLists
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/readme_tests.sh" $<TARGET_FILE:vespera-render>)
# The set-up scripts from another folder, a spaced path, another user's clone.
add_test(NAME Scripts.AnyFolderPathAndUser
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts_tests.sh" $<TARGET_FILE:vespera>)

# The fault table with its figures, for scripts/faults (not a test: it measures).
add_executable(vespera_fault_table tools/fault_table.cpp)
target_link_libraries(vespera_fault_table PRIVATE vespera_base X11::X11 X11::Xfixes PNG::PNG)

foreach(t vespera_tests vespera_sdl_tests vespera_xtests vespera_wine_xtests vespera_fault_table)
  target_link_libraries(${t} PRIVATE GTest::gtest GTest::gtest_main vespera_build_settings vespera_warnings)
  add_dependencies(${t} vespera vespera-render)
  # The shared helpers (processes, scratch folders, the X server) at the top of tests/.
  target_include_directories(${t} PRIVATE tests)
  target_compile_definitions(${t} PRIVATE VESPERA_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
                                          VESPERA_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
gtest_discover_tests(vespera_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
gtest_discover_tests(vespera_sdl_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
# The X server's tests one at a time, beside the others, and early: one after another
# they take longer than the rest. The X, GL and D-Bus libraries keep some allocations
# until exit, so leak checking is off there.
set(whole_show ProgramInX.PlaysTheWholeShowAndLeavesTheFarewell)
gtest_discover_tests(vespera_xtests DISCOVERY_TIMEOUT 60 TEST_FILTER "-${whole_show}"
                     PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_server COST 100 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
gtest_discover_tests(vespera_wine_xtests DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine LABELS wine ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
# The one whole show in real time: labelled, so that the sanitizer and thread presets
# leave it out; it waits on the show's pace, so it runs beside everything else, and
# first, being the longest.
add_test(NAME ${whole_show} COMMAND vespera_xtests --gtest_filter=${whole_show})
set_tests_properties(${whole_show} PROPERTIES LABELS whole_show TIMEOUT 300 COST 1000
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
