# The native programs: the window (vespera) and the renderer (vespera-render), with the
# platform libraries only they use.

# The screen as a PNG image, the one encoder for every program that saves a screen.
find_package(PNG REQUIRED)
add_library(vespera_png STATIC src/platform/screen_png.cpp)
target_link_libraries(vespera_png PUBLIC vespera_core PNG::PNG PRIVATE vespera_warnings)


# What the operating system gives, in rooms of one header with a POSIX side and a Windows
# side: files and the standard streams; the signals that ask a program to end; the
# process's start and its terminal; the display's connection and the libraries' own
# messages.
if(WIN32)
  set(os_side windows)
  set(sdl_os_sources src/platform/sdl/monotonic_clock_windows.cpp src/platform/sdl/process_start_windows.cpp
                     src/platform/sdl/terminal_console_windows.cpp
                     src/platform/sdl/search_messages_windows.cpp src/platform/sdl/x11_connection_windows.cpp)
else()
  set(os_side posix)
  set(sdl_os_sources src/platform/sdl/monotonic_clock.cpp src/platform/sdl/process_start.cpp
                     src/platform/sdl/terminal_console.cpp
                     src/platform/sdl/search_messages.cpp src/platform/sdl/x11_connection.cpp)
endif()
add_library(vespera_os STATIC src/platform/${os_side}/os_files.cpp src/platform/${os_side}/ending_signals.cpp)
target_link_libraries(vespera_os PUBLIC vespera_base PRIVATE vespera_warnings)

find_package(SDL2 REQUIRED)
if(WIN32)
  # The static library, and our own main: the programs are console programs, whose
  # standard streams are the console's or a pipe's.
  add_library(vespera_sdl2 INTERFACE)
  target_link_libraries(vespera_sdl2 INTERFACE SDL2::SDL2-static)
  target_compile_definitions(vespera_sdl2 INTERFACE SDL_MAIN_HANDLED)
else()
  add_library(vespera_sdl2 INTERFACE)
  target_link_libraries(vespera_sdl2 INTERFACE SDL2::SDL2)
  # Xlib: a lost X connection is reported by the program, not by Xlib; and the X server is
  # asked whether a GPU draws there before any OpenGL is loaded.
  find_package(X11 REQUIRED)
endif()
add_library(vespera_sdl STATIC
  ${sdl_os_sources}
  src/platform/sdl/key_source.cpp
  src/platform/sdl/renderer_way.cpp
  src/platform/sdl/screenshot_file.cpp
  src/platform/sdl/sdl_host.cpp
  src/platform/sdl/sdl_keys.cpp
  src/platform/sdl/sdl_sound.cpp
  src/platform/sdl/sdl_video.cpp
  src/platform/sdl/surface_way.cpp
  src/platform/sdl/video_way_choice.cpp
  src/platform/sdl/viewer_waits.cpp
  src/platform/sdl/window_events.cpp
  src/platform/sdl/window_keys.cpp)
target_link_libraries(vespera_sdl PUBLIC vespera_core vespera_real_time_pace vespera_picture vespera_speaker
                                         vespera_screen_lines vespera_sdl2 vespera_os
                                  PRIVATE $<$<NOT:$<BOOL:${WIN32}>>:X11::X11> vespera_png vespera_warnings)

# vespera's command line, beside the show driver.
find_package(CLI11 CONFIG REQUIRED)
add_library(vespera_app STATIC src/app/player_options.cpp)
target_link_libraries(vespera_app PUBLIC vespera_core vespera_driver PRIVATE CLI11::CLI11 vespera_build_settings vespera_warnings)

add_executable(vespera src/main.cpp)
target_link_libraries(vespera PRIVATE vespera_app vespera_driver vespera_sdl vespera_warnings)

# The renderer: the virtual host's outputs, and its command line.
find_package(PkgConfig REQUIRED)
if(WIN32)
  # A static libsndfile brings its codecs' libraries, which pkg-config lists with --static.
  set(PKG_CONFIG_ARGN --static)
endif()
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Frames are encoded on a few threads beside the show.
find_package(Threads REQUIRED)
# Other programs run beside ours (the renderer's ffmpeg): one face, each system's side.
add_library(vespera_child_process STATIC src/platform/${os_side}/child_process.cpp)
target_link_libraries(vespera_child_process PUBLIC vespera_base Threads::Threads PRIVATE vespera_warnings)
add_library(vespera_render STATIC
  src/render/audio_file.cpp
  src/render/bt709.cpp
  src/render/contact_sheet.cpp
  src/render/encoder.cpp
  src/render/ffmpeg_encoder.cpp
  src/render/frame_files.cpp
  src/render/frame_picture.cpp
  src/render/gif_writer.cpp
  src/render/output_file.cpp
  src/render/plan.cpp
  src/render/png_writer.cpp
  src/render/progress.cpp
  src/render/renderer.cpp
  src/render/trace.cpp
  src/render/video.cpp
  src/render/video_encoding.cpp)
find_package(GIF REQUIRED)
target_link_libraries(vespera_render PUBLIC vespera_virtual vespera_png vespera_picture vespera_child_process vespera_os
                                            Threads::Threads
                                            PkgConfig::SNDFILE GIF::GIF
                                     PRIVATE CLI11::CLI11 vespera_build_settings vespera_warnings)
add_executable(vespera-render src/render_main.cpp)
target_link_libraries(vespera-render PRIVATE vespera_render vespera_warnings)
