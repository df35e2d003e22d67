#pragma once
// The show on a host, once or round after round (--loop) until the viewer quits with
// Escape or closes the window. The final text screen reaches the console once, at the
// real end, from the round that ended it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/host.hpp"
#include "platform/scene_keys.hpp"
#include "platform/virtual/travel_host.hpp"
#include "sequence/machine.hpp"

namespace vespera {

// Thrown through the show to leave it for the start of another scene.
struct SceneJump {
  std::size_t scene = 0;  // the place in scene_list
};

// Which scene is playing and since when (on the host's clock, in nanoseconds), so that a
// step of the window's keys knows where it leads.
class SceneTracker final : public SceneObserver {
 public:
  explicit SceneTracker(std::function<std::int64_t()> clock_ns) : clock_ns_(std::move(clock_ns)) {}
  std::size_t current() const { return current_; }
  // Where a step leads now: nothing past the last scene.
  std::optional<std::size_t> target(SceneStep step) const;
  // Leaves the show for the step's scene (throws SceneJump); nothing past the last scene.
  void take(SceneStep step) const;
  // Told as each scene starts on the real host (the window's title).
  std::function<void(std::size_t scene)> on_scene{};

  void scene_started(const char* name) override;
  void scene_ended(const char*) override {}

 private:
  std::function<std::int64_t()> clock_ns_;
  std::size_t current_ = 0;
  std::int64_t started_ns_ = 0;
};

// "vespera — 9/12 lucky star": the window's title while the scene plays.
std::string scene_title(std::size_t scene);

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
