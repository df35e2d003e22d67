#include "platform/sdl/search_messages.hpp"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>

namespace vespera {
namespace {

// SDL links both libraries in, so their handlers are found by name; a build of SDL
// without one of them has nothing of it to quiet.
template <class Setter, class Handler>
void set_handler(const char* setter_name, Handler handler) {
  if (void* setter = dlsym(RTLD_DEFAULT, setter_name)) reinterpret_cast<Setter>(setter)(handler);
}

extern "C" void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}
extern "C" void ignore_wayland_message(const char*, va_list) {}

bool set_and_not_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

void quiet_alsa_search() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  set_handler<int (*)(Handler)>("snd_lib_error_set_handler", &ignore_alsa_message);
}

void quiet_unreachable_wayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (set_and_not_empty("XDG_RUNTIME_DIR") || set_and_not_empty("WAYLAND_SOCKET") ||
      (display != nullptr && display[0] == '/')) {
    return;
  }
  using Handler = void (*)(const char*, va_list);
  set_handler<void (*)(Handler)>("wl_log_set_handler_client", &ignore_wayland_message);
}

}  // namespace vespera
