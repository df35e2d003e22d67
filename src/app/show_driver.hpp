#pragma once
// The show on a host, once or round after round (--loop) until the viewer quits with
// Escape or closes the window, or the keys read from standard input run out. The final
// text screen reaches the console once, at the real end, from the round that ended it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/host.hpp"
#include "platform/virtual/travel_host.hpp"
#include "sequence/machine.hpp"

namespace vespera {

struct ShowRounds {
  bool loop = false;
  // Called with each round's machine before the round starts (numbered from 1).
  std::function<void(Machine&, int round)> on_round{};
  // The first round begins at this scene's start (the full run before it on the virtual
  // pace, at this pace factor); a SceneJump thrown through the show begins it again at
  // another scene.
  std::size_t start_scene = 0;
  double speed = 1.0;
  std::function<void(const Arrival&)> on_arrival{};  // the real host starts its pace there
  SceneObserver* scenes = nullptr;                   // told of every scene played on the real host
};

// Plays the rounds and returns the exit status: 0, or 1 after an error report.
int play_show(Host& host, const ShowRounds& rounds);

}  // namespace vespera
