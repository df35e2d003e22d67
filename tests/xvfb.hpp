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
  XServer() : display_(std::string(":").append(std::to_string(90 + getpid() % 100))) {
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

#define VESPERA_REQUIRE_XVFB()                                                         \
  if (!::vespera::test::have_program("Xvfb") || !::vespera::test::have_program("xdotool")) \
  GTEST_SKIP() << "Xvfb and xdotool are not installed (scripts/test installs them)"

}  // namespace vespera::test
