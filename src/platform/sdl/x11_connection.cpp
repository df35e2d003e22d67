#include "platform/sdl/x11_connection.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/guard_main.hpp"
#include "platform/sdl/process_start.hpp"

namespace vespera {
namespace {

constexpr const char* connection_lost = "the connection to the display was lost; the show ends";

std::atomic<const char*> failure{nullptr};
std::atomic<bool> failure_taken{false};
std::atomic<::Display*> watched{nullptr};
std::atomic<int> exit_calls{0};
char refusal[256] = {};
XErrorHandler previous_error_handler = nullptr;
XIOErrorHandler previous_io_error_handler = nullptr;

[[noreturn]] void end_now(const char* why) {
  restore_terminal();
  if (!failure_taken.exchange(true)) {
    // The programs' one form of report, in one write: the process ends here, in Xlib.
    char line[sizeof refusal + 32] = {};
    const int n = std::snprintf(line, sizeof line, "%s: %s\n", player_program, why);
    const ssize_t ignored =
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
    static_cast<void>(ignored);
  }
  _exit(1);
}

// Another connection of the same process (a test's own) keeps what it had.
bool someone_elses(::Display* display) {
  const ::Display* ours = watched;
  return ours != nullptr && display != ours;
}

extern "C" int on_protocol_error(::Display* display, XErrorEvent* error) {
  if (someone_elses(display)) return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
  if (failure.load() == nullptr) {
    char what[160] = {};
    XGetErrorText(display, error->error_code, what, sizeof what);
    std::snprintf(refusal, sizeof refusal, "the display refused a request (%s); the show ends", what);
    failure = refusal;
  }
  // Still inside SDL's setup: nothing there would see the failure.
  if (watched == nullptr) end_now(failure);
  return 0;
}

extern "C" int on_io_error(::Display* display) {
  if (someone_elses(display)) return previous_io_error_handler != nullptr ? previous_io_error_handler(display) : 0;
  if (watched == nullptr) end_now(connection_lost);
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
  if (previous_error_handler != nullptr || previous_io_error_handler != nullptr) return;
  previous_error_handler = XSetErrorHandler(&on_protocol_error);
  previous_io_error_handler = XSetIOErrorHandler(&on_io_error);
}

void watch_x11_connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorExitHandler(info.info.x11.display, &on_io_error_exit, nullptr);
  watched = info.info.x11.display;
}

bool on_bare_x_server(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = info.info.x11.display;
  // A manager names a window of its own on the root window, and that window names itself.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  auto checked_window = [&](Window on) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
      found = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) XFree(data);
    return found;
  };
  const Window manager = checked_window(DefaultRootWindow(display));
  // One that went away leaves the root's property naming a window that is gone: then
  // the answer is an X error, which the handler above would take for the display's.
  XErrorHandler ours = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  const bool alive = manager != 0 && checked_window(manager) == manager;
  XSync(display, False);
  XSetErrorHandler(ours);
  return !alive;
}

bool x_server_renders_directly(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error) != 0) return true;
  }
  return false;
}

const char* take_x11_failure() {
  const char* report = failure;
  if (report == nullptr || failure_taken.exchange(true)) return nullptr;
  return report;
}

void set_x11_utf8_title(SDL_Window* window, const char* utf8) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, info.info.x11.window, name, utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8), static_cast<int>(std::strlen(utf8)));
  XFlush(display);
}

}  // namespace vespera
