# The native programs: the window (vespera) and the renderer (vespera-render), with the
# platform libraries only they use.

# The screen as a PNG image, the one encoder for every program that saves a screen.
find_package(PNG REQUIRED)
add_library(vespera_png STATIC src/platform/screen_png.cpp)
target_link_libraries(vespera_png PUBLIC vespera_core PNG::PNG PRIVATE vespera_warnings)

# What of the screen changed since it was shown, and the picture scaled on the CPU: for
# windows, with no window system in them.
add_library(vespera_picture STATIC src/platform/shown_screen.cpp src/platform/picture_scaler.cpp)
target_link_libraries(vespera_picture PUBLIC vespera_core PRIVATE vespera_warnings)

find_package(SDL2 REQUIRED)
# Xlib: a lost X connection is reported by the program, not by Xlib; and the X server is
# asked whether a GPU draws there before any OpenGL is loaded.
find_package(X11 REQUIRED)
add_library(vespera_sdl STATIC
  src/platform/sdl/process_start.cpp
  src/platform/sdl/renderer_way.cpp
  src/platform/sdl/screenshot_file.cpp
  src/platform/sdl/sdl_host.cpp
  src/platform/sdl/sdl_keys.cpp
  src/platform/sdl/sdl_tick_source.cpp
  src/platform/sdl/sdl_video.cpp
  src/platform/sdl/search_messages.cpp
  src/platform/sdl/surface_way.cpp
  src/platform/sdl/terminal_console.cpp
  src/platform/sdl/video_way_choice.cpp
  src/platform/sdl/window_events.cpp
  src/platform/sdl/x11_connection.cpp)
target_link_libraries(vespera_sdl PUBLIC vespera_core vespera_real_time_pace vespera_picture vespera_speaker
                                         vespera_screen_lines SDL2::SDL2
                                  PRIVATE X11::X11 vespera_png vespera_warnings)

# vespera's command line, beside the show driver.
find_package(CLI11 CONFIG REQUIRED)
add_library(vespera_app STATIC src/app/player_options.cpp)
target_link_libraries(vespera_app PUBLIC vespera_core vespera_virtual PRIVATE CLI11::CLI11 vespera_build_settings vespera_warnings)

add_executable(vespera src/main.cpp)
target_link_libraries(vespera PRIVATE vespera_app vespera_driver vespera_sdl vespera_warnings)

# The renderer: the virtual host's outputs, and its command line.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Frames are encoded on a few threads beside the show.
find_package(Threads REQUIRED)
# Other programs run beside ours (the renderer's ffmpeg): one face, each system's side.
add_library(vespera_child_process STATIC src/platform/posix/child_process.cpp)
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
  src/render/stop_signals.cpp
  src/render/trace.cpp
  src/render/video.cpp)
find_package(GIF REQUIRED)
target_link_libraries(vespera_render PUBLIC vespera_virtual vespera_png vespera_picture vespera_child_process Threads::Threads
                                            PkgConfig::SNDFILE GIF::GIF
                                     PRIVATE CLI11::CLI11 vespera_build_settings vespera_warnings)
add_executable(vespera-render src/render_main.cpp)
target_link_libraries(vespera-render PRIVATE vespera_render vespera_warnings)
