#include "render/stop_signals.hpp"

#include <csignal>

namespace vespera {
namespace {

constexpr int stop_signals[3] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t received = 0;
struct sigaction earlier[3] = {};

extern "C" void note_signal(int signal) { received = signal; }

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking write or wait returns with EINTR, and the renderer looks.
  action.sa_flags = 0;
  for (int i = 0; i < 3; ++i) {
    sigaction(stop_signals[i], nullptr, &earlier[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (earlier[i].sa_handler != SIG_IGN) sigaction(stop_signals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(stop_signals[i], &earlier[i], nullptr);
}

void keep_on_failed_writes() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool stop_requested() { return received != 0; }

void raise_stop_signal() {
  const int signal = received;
  if (signal == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace vespera
