// The ending signals on POSIX: SIGINT, SIGTERM and SIGHUP, noted by a handler.
#include "platform/ending_signals.hpp"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace vespera {
namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by every thread that renders a part of a video, written by the handler: an
// atomic, lock-free, so that it is safe in both.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The rules, set before the handler is installed and not changed after.
bool second_ends_at_once = false;
void (*before_forced_end)() = nullptr;

extern "C" void on_ending_signal(int number) {
  if (received != 0 && second_ends_at_once) {
    if (before_forced_end != nullptr) before_forced_end();
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  received = number;
}

}  // namespace

void catch_ending_signals(const EndingSignalRules& rules) {
  second_ends_at_once = rules.second_ends_at_once;
  before_forced_end = rules.before_forced_end;
  struct sigaction action {};
  action.sa_handler = &on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = rules.interrupt_blocking_calls ? 0 : SA_RESTART;
  sigset_t caught;
  sigemptyset(&caught);
  for (const int number : ending_signals) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
    sigaddset(&caught, number);
  }
  // Before this no handler exists; a parent that holds these signals blocked across the
  // start hands them over here.
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool ending_signal_received() { return received != 0; }

void end_by_ending_signal() {
  const int number = received;
  if (number == 0) return;
  std::signal(number, SIG_DFL);
  std::raise(number);
}

}  // namespace vespera
