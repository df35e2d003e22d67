#pragma once
// The X server going away under the window, or refusing one of its requests. Xlib's
// default is to print its own message and end the process; instead the failure is
// noted here, and the host ends the show with the program's own report.
#include <SDL.h>

namespace vespera {

// Takes Xlib's error paths over; before SDL opens the display. A connection that fails
// before watch_x11_connection, while SDL is still setting up the window, ends the
// process at once with the report.
void take_over_x11_errors();

// From here on a failure of this window's connection is left to the host to act on.
void watch_x11_connection(SDL_Window* window);

// Whether the window is on an X server without a window manager (none has said so on
// the root window, as those that carry out fullscreen requests do). False off X.
bool on_bare_x_server(SDL_Window* window);

// Does the X server let a client draw with the GPU itself? Without DRI (or NVIDIA's own
// GLX), an OpenGL context there can only be software, in this process: no need to load
// the OpenGL libraries (some 50 MB) to find that out. True for a window not on X.
bool x_server_renders_directly(SDL_Window* window);

// What failed on the display, for the program's report (report), once; nullptr while
// all is well and after it has been taken.
const char* take_x11_failure();

// The window's title in UTF-8 as window managers read it (_NET_WM_NAME): SDL converts
// the title through the locale, which in the C locale fails for all but ASCII.
void set_x11_utf8_title(SDL_Window* window, const char* utf8);

}  // namespace vespera
