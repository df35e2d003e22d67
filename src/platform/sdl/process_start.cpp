#include "platform/sdl/process_start.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace vespera {
namespace {

volatile std::sig_atomic_t ending_signal = 0;

extern "C" void on_ending_signal(int number) {
  if (ending_signal != 0) {
    // Asked twice: the shutdown did not end the program, so the signal does.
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

}  // namespace vespera
