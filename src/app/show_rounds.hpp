#pragma once
// The show on a host, once or round after round (--loop) until the viewer quits with
// Escape or closes the window, or the keys read from standard input run out. The final
// text screen reaches the console once, at the real end, from the round that ended it.
#include <functional>

#include "host/host.hpp"
#include "sequence/machine.hpp"

namespace vespera {

struct ShowRounds {
  bool loop = false;
  // Called with each round's machine before the round starts (numbered from 1).
  std::function<void(Machine&, int round)> on_round{};
};

// Plays the rounds and returns the exit status: 0, or 1 after an error report.
int play_show(Host& host, const ShowRounds& rounds);

}  // namespace vespera
