#pragma once
// A real X server for tests: Xvfb on a display of its own, with xdotool for key presses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "process.hpp"

namespace vespera::test {

class XServer {
 public:
  XServer() {
    // The server picks a free display itself and writes its number, once it takes
    // connections, to the descriptor given with -displayfd.
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(passed_fd), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"},
        EnvChanges{}, "/dev/null", Stream::captured(), Stream::captured(), std::vector<int>{}, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    while (number.find('\n') == std::string::npos && poll(&readable, 1, 20'000) == 1 && read(fds[0], &c, 1) == 1) {
      number += c;
    }
    close(fds[0]);
    if (number.size() > 1 && number.back() == '\n') {
      number.pop_back();
      display_ = ":" + number;
      ready_ = true;
    }
  }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

  // Takes the server away under its clients: SIGTERM as at a logout, SIGKILL as at a
  // crash (which leaves the lock and the socket, removed here).
  void stop(int signal_number) {
    if (!server_ || !ready_) return;
    kill(server_->pid(), signal_number);
    server_->wait(10);
    const std::string n = display_.substr(1);
    unlink(("/tmp/.X" + n + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + n).c_str());
    ready_ = false;
  }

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

// A test with an X server of its own, x, skipped where Xvfb and xdotool are not installed.
class XServerTest : public testing::Test {
 protected:
  void SetUp() override {
    VESPERA_REQUIRE_XVFB();
    ASSERT_TRUE(x.ready());
  }
  XServer x;
};

}  // namespace vespera::test

#include <X11/Xatom.h>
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

// Whether the window has said it takes WM_DELETE_WINDOW, the close button's request.
inline bool takes_close_requests(const XServer& x, const std::string& window_id) {
  ::Display* d = XOpenDisplay(x.display().c_str());
  if (d == nullptr) return false;
  Atom* protocols = nullptr;
  int count = 0;
  bool takes = false;
  if (XGetWMProtocols(d, std::stoul(window_id), &protocols, &count) != 0) {
    const Atom close_request = XInternAtom(d, "WM_DELETE_WINDOW", False);
    for (int i = 0; i < count; ++i) takes = takes || protocols[i] == close_request;
    XFree(protocols);
  }
  XCloseDisplay(d);
  return takes;
}

// Sees what windows ask a window manager for: the requests to go fullscreen or back
// that a window sends to the root window. With no window manager in the server,
// nothing else answers them, so they are what a test can wait for.
class WindowManagerRequests {
 public:
  explicit WindowManagerRequests(const XServer& x) : display_(XOpenDisplay(x.display().c_str())) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~WindowManagerRequests() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  WindowManagerRequests(const WindowManagerRequests&) = delete;
  WindowManagerRequests& operator=(const WindowManagerRequests&) = delete;

  // Waits at most timeout seconds for the window to ask for fullscreen (on) or for
  // the end of it; true when it did.
  bool wait_for_fullscreen(const std::string& window_id, bool on, double timeout_seconds) {
    if (display_ == nullptr) return false;
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    const long action = on ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    const Window window = std::stoul(window_id);
    return wait_until(
        [&] {
          while (XPending(display_) > 0) {
            XEvent e{};
            XNextEvent(display_, &e);
            if (e.type == ClientMessage && e.xclient.window == window && e.xclient.message_type == state &&
                e.xclient.data.l[0] == action && static_cast<Atom>(e.xclient.data.l[1]) == fullscreen) {
              return true;
            }
          }
          return false;
        },
        timeout_seconds);
  }

 private:
  ::Display* display_;
};

// A window manager as far as a client can tell: the root window names a window that
// names itself (_NET_SUPPORTING_WM_CHECK). Nothing carries out requests; with
// WindowManagerRequests a test sees what a client asks of it.
class PretendWindowManager {
 public:
  explicit PretendWindowManager(const XServer& x) : display_(XOpenDisplay(x.display().c_str())) {
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    own_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    for (const Window on : {own_, root}) {
      XChangeProperty(display_, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&own_), 1);
    }
    XSync(display_, False);
  }
  ~PretendWindowManager() {
    if (display_ == nullptr) return;
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    XCloseDisplay(display_);
  }
  PretendWindowManager(const PretendWindowManager&) = delete;
  PretendWindowManager& operator=(const PretendWindowManager&) = delete;

 private:
  ::Display* display_;
  Window own_ = 0;
};

// The id of the first window with this exact name.
inline std::string find_window(const XServer& x, const std::string& name) {
  static std::atomic<int> searches{0};  // one file each, for searches from several threads
  const std::string path = "/tmp/vespera-window-" + std::to_string(getpid()) + "-" + std::to_string(searches++);
  if (std::system(
          ("DISPLAY=" + x.display() + " xdotool search --sync --name '^" + name + "( |$)' > " + path).c_str()) != 0) {
    return {};
  }
  std::string id = read_file(path);
  unlink(path.c_str());
  return id.substr(0, id.find('\n'));
}

}  // namespace vespera::test
