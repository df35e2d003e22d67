#pragma once
// SIGINT, SIGTERM and SIGHUP end a render cleanly. While a StopSignals lives they only
// note the signal; the renderer looks often, stops, removes its temporaries, stops
// ffmpeg, and the signal is then raised again so that the caller sees how it ended.
#include <csignal>

namespace vespera {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // the earlier handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction earlier_[3] = {};
};

// Has a stop signal come?
bool stop_requested();

// If one came, ends the process by it (the default action), else returns.
void raise_stop_signal();

}  // namespace vespera
