#include "platform/sdl/process_start.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace vespera {
namespace {

volatile std::sig_atomic_t ending_signal = 0;

// Standard input's settings from before read_terminal_by_keys, while they are changed.
termios saved_terminal{};
volatile std::sig_atomic_t terminal_changed = 0;

extern "C" void on_ending_signal(int number) {
  if (ending_signal != 0) {
    // Asked twice: the shutdown did not end the program, so the signal does, leaving
    // the terminal as it found it (tcsetattr may be called from a handler).
    restore_terminal();
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  ending_signal = number;
}

}  // namespace

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
}

void catch_ending_signals() {
  struct sigaction action {};
  action.sa_handler = &on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigset_t caught;
  sigemptyset(&caught);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
    sigaddset(&caught, number);
  }
  // Before main no handler can exist (the loader is still mapping the libraries); a
  // parent that holds these signals blocked across the start hands them over here.
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool ending_signal_received() { return ending_signal != 0; }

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
