#include "platform/sdl/process_start.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vespera {
namespace {

// Standard input's settings from before read_terminal_by_keys, while they are changed.
termios saved_terminal{};
volatile std::sig_atomic_t terminal_changed = 0;

}  // namespace

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
}

void read_terminal_by_keys() {
  termios settings{};
  if (terminal_changed != 0 || isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_terminal = settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // Marked first: a signal that comes while it changes finds it to restore.
  terminal_changed = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) terminal_changed = 0;
}

void restore_terminal() {
  if (terminal_changed == 0) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_changed = 0;
}

}  // namespace vespera
