#pragma once
// A real X server for tests: Xvfb on a display of its own, with xdotool for key presses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "process.hpp"

namespace vespera::test {

class XServer {
 public:
  XServer() {
    // A display number nobody holds, near one of the process's own.
    for (int i = 0; i < 100; ++i) {
      const int n = 100 + (getpid() + i) % 100;
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0) {
        display_ = std::string(":").append(std::to_string(n));
        break;
      }
    }
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        EnvChanges{});
    // Ready when a client can talk to it.
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = std::system(("xdpyinfo -display " + display_ + " >/dev/null 2>&1").c_str()) == 0 ||
               std::system(("DISPLAY=" + display_ + " xdotool getmouselocation >/dev/null 2>&1").c_str()) == 0;
      if (!ready_) usleep(25'000);
    }
  }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

  // Runs xdotool against this server; true when it succeeded.
  bool xdotool(const std::string& args) const {
    return std::system(("DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
  }

 private:
  std::string display_;
  std::unique_ptr<Process> server_;
  bool ready_ = false;
};

#define VESPERA_REQUIRE_XVFB()                                                             \
  if (!::vespera::test::have_program("Xvfb") || !::vespera::test::have_program("xdotool")) \
  GTEST_SKIP() << "Xvfb and xdotool are not installed (scripts/test installs them)"

}  // namespace vespera::test

#include <X11/Xlib.h>

namespace vespera::test {

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
inline bool close_window(const XServer& x, const std::string& window_id) {
  ::Display* d = XOpenDisplay(x.display().c_str());
  if (d == nullptr) return false;
  const Window w = std::stoul(window_id);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return sent;
}

// The id of the first window with this exact name.
inline std::string find_window(const XServer& x, const std::string& name) {
  const std::string path = "/tmp/vespera-window-" + std::to_string(getpid());
  if (std::system(("DISPLAY=" + x.display() + " xdotool search --sync --name '^" + name + "$' > " + path).c_str()) !=
      0) {
    return {};
  }
  std::string id = read_file(path);
  unlink(path.c_str());
  return id.substr(0, id.find('\n'));
}

}  // namespace vespera::test
