#pragma once
// The show's driving, the same for the window and the page: the show on a host once or
// round after round (--loop) until the viewer quits with Escape or closes the window,
// or the keys read from standard input run out; every round through the travel host,
// so that it may begin at any scene's start; and the scene keys, which leave the round
// for another scene. The final text screen reaches the console once, at the real end,
// from the round that ended it. No command line here: the page links it too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/travel_host.hpp"
#include "host/host.hpp"
#include "platform/scene_keys.hpp"
#include "sequence/intro.hpp"
#include "sequence/machine.hpp"

namespace vespera {

struct ShowRounds {
  bool loop = false;
  // Called with each round's machine before it starts (numbered from 1), again with
  // the new machine after each jump.
  std::function<void(Machine&, int round)> on_round{};
  // The first round begins at this scene's start (the full run before it on the virtual
  // pace, at this pace factor); a jump begins it again at another scene.
  std::size_t start_scene = 0;
  double speed = 1.0;
  std::function<void(const Arrival&)> on_arrival{};  // the real host starts its pace there
  SceneObserver* scenes = nullptr;                   // told of every scene played on the real host
};

// Which scene is playing and since when (on the host's clock, in nanoseconds), so that a
// step of the scene keys knows where it leads.
class SceneTracker final : public SceneObserver {
 public:
  explicit SceneTracker(std::function<std::int64_t()> clock_ns) : clock_ns_(std::move(clock_ns)) {}
  std::size_t current() const { return current_; }
  // Where a step leads now: nothing past the last scene.
  std::optional<std::size_t> target(SceneStep step) const;

  void scene_started(const char* name) override;
  void scene_ended(const char*) override {}

 private:
  std::function<std::int64_t()> clock_ns_;
  std::size_t current_ = 0;
  std::int64_t started_ns_ = 0;
};

// Thrown through the show by ShowDriver::take and go_to only, caught by ShowDriver::play
// only: see there why it is an exception.
struct SceneJump {
  std::size_t scene = 0;  // the place in scene_list
};

class ShowDriver final : private SceneObserver {
 public:
  // clock_ns: the host's clock, for how long the current scene has played.
  ShowDriver(
      Host& host, ShowRounds rounds, std::function<std::int64_t()> clock_ns = [] { return std::int64_t{0}; });
  ~ShowDriver() override;
  ShowDriver(const ShowDriver&) = delete;
  ShowDriver& operator=(const ShowDriver&) = delete;

  // Plays the rounds and returns the exit status: 0, or 1 after an error report.
  int play();

  // A scene key, or the page's scene list: the round is left for that scene's start.
  // Called on the show's thread between its steps (from the host's event handling);
  // nothing happens once the show is ending (Escape's quit path, an error's report, the
  // shutdown), nor past the last scene.
  void take(SceneStep step);
  void go_to(std::size_t scene);

  // The machine of the round playing, or of the round that ended last.
  Machine* machine() { return machine_.get(); }
  std::size_t current_scene() const { return tracker_.current(); }
  // Told as each scene starts on the real host (the window's title).
  std::function<void(std::size_t scene)> on_scene{};

 private:
  class FinalScreenKeeper;
  void scene_started(const char* name) override;
  void scene_ended(const char* name) override;
  bool ending() const;

  ShowRounds rounds_;
  std::unique_ptr<FinalScreenKeeper> keeper_;
  Host round_host_;
  TravelHost travel_;
  Host show_host_;
  SceneTracker tracker_;
  SceneObserver* next_observer_ = nullptr;  // the round's own, or the caller's
  std::unique_ptr<Machine> machine_{};
};

// The rounds once through, without scene keys (the tests').
int play_show(Host& host, const ShowRounds& rounds);

// The scenes as people count them, from 1: the opening frame is the first, and start,
// the 20 ms switch to the graphics screen before it, which nobody sees, is counted with
// it and listed nowhere (Home and the first scene lead to the same screen).
inline constexpr std::size_t counted_scenes = scene_list.size() - 1;
constexpr std::size_t scene_number(std::size_t scene) { return scene == 0 ? 1 : scene; }
// "9/11 lucky star": the scene for people, in the window's title, the page's list and --help.
std::string scene_label(std::size_t scene);
// "vespera — 9/11 lucky star": the window's title while the scene plays.
std::string scene_title(std::size_t scene);
// The title of the final screen held in the window after the show (--hold).
inline constexpr const char* final_screen_title = "vespera \u2014 the end (any key closes)";

}  // namespace vespera
