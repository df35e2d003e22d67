// The Windows side of x11_connection.hpp: no X server. The window system's failures come
// to SDL as its own errors, and SDL sets a window's title in UTF-8 there.
#include "platform/sdl/x11_connection.hpp"

namespace vespera {

void take_over_x11_errors() {}

void watch_x11_connection(SDL_Window*) {}

bool on_bare_x_server(SDL_Window*) { return false; }

bool x_server_renders_directly(SDL_Window*) { return true; }

const char* take_x11_failure() { return nullptr; }

void set_x11_utf8_title(SDL_Window*, const char*) {}

}  // namespace vespera
