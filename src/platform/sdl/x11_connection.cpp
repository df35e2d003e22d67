#include "platform/sdl/x11_connection.hpp"

#include <SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vespera {
namespace {

constexpr const char* connection_lost = "vespera: the connection to the display was lost; the show ends\n";

std::atomic<const char*> failure{nullptr};
std::atomic<bool> watched{false};
std::atomic<int> exit_calls{0};
char refusal[256] = {};

[[noreturn]] void end_now(const char* report) {
  const ssize_t ignored = ::write(STDERR_FILENO, report, std::strlen(report));
  static_cast<void>(ignored);
  _exit(1);
}

extern "C" int on_protocol_error(::Display* display, XErrorEvent* error) {
  if (failure.load() == nullptr) {
    char what[160] = {};
    XGetErrorText(display, error->error_code, what, sizeof what);
    std::snprintf(refusal, sizeof refusal, "vespera: the display refused a request (%s); the show ends\n", what);
    failure = refusal;
  }
  if (!watched) end_now(failure);
  return 0;
}

extern "C" int on_io_error(::Display*) {
  // Still inside SDL's setup: nothing there would see the failure.
  if (!watched) end_now(connection_lost);
  failure = connection_lost;
  return 0;  // Xlib calls the exit handler next
}

// Returning instead of exiting: Xlib fails the calls on the dead connection and the
// host ends the show at its next service. Called again, Xlib is waiting in a loop that
// never returns: end there.
extern "C" void on_io_error_exit(::Display*, void*) {
  if (exit_calls.fetch_add(1) > 0) end_now(connection_lost);
}

}  // namespace

void take_over_x11_errors() {
  XSetErrorHandler(&on_protocol_error);
  XSetIOErrorHandler(&on_io_error);
}

void watch_x11_connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorExitHandler(info.info.x11.display, &on_io_error_exit, nullptr);
  watched = true;
}

const char* x11_failure() { return failure; }

}  // namespace vespera
