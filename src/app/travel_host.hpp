#pragma once
// A show that begins at one of its scenes: the full run from the beginning, on the
// virtual pace, silently, without drawing or waiting, up to that scene's start; from
// there on the real host plays it. Everything carried over (pixels, palette, cursor,
// world window, music settings, the notes queued, the tone sounding) is the full run's,
// because it is the full run.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "host/host.hpp"
#include "platform/scene_keys.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/machine.hpp"

namespace vespera {

// Where the virtual run stood when the real host took over.
struct Arrival {
  ClockUnits show_time = 0;          // the show moment of the scene's start
  ClockUnits until_system_tick = 0;  // the next system tick is this far on
  ClockUnits until_music_tick = 0;   // and the next music tick, while the music runs
};

class TravelHost final : public Display, public ToneGenerator, public TimeBase, public Keyboard, public SceneObserver {
 public:
  // The host the show goes on in; its console serves the whole run.
  explicit TravelHost(Host real) : real_(real) {}

  // The host for a machine. Its display, time, tone and keys are this one's.
  Host host() { return Host{*this, *this, *this, *this, real_.console}; }

  // Before a run: travel until the scene of this place in scene_list starts (none, or
  // the first scene, plays the whole run on the real host), at this pace factor.
  void begin_run(std::size_t scene, double speed = 1.0);
  bool travelling() const { return travelling_; }
  std::size_t target() const { return target_; }
  // Told as the real host takes over, before the scene's first step: the real host
  // starts its pace at that show moment.
  std::function<void(const Arrival&)> on_arrival{};
  // Told of every scene that starts on the real host (the window's title).
  SceneObserver* next_observer = nullptr;

  // SceneObserver
  void scene_started(const char* name) override;
  void scene_ended(const char* name) override;
  // Display
  void open(const ScreenState& screen) override;
  void present() override;
  bool is_open() const override { return real_.display.is_open(); }
  void mode_changed(const ScreenState& screen) override;
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override;
  void set_speaker(bool on) override;
  // TimeBase
  void attach(EventSink& sink) override;
  void detach() override;
  void charge(ClockUnits cost) override;
  void deliver_due_events() override;
  void wait_for_event() override;
  void set_music_ticks(bool running) override;
  void hold_ticks() override;
  void release_ticks() override;
  // Keyboard: nothing is pressed on the way
  std::optional<KeyCode> take_key() override;

 private:
  void arrive();

  Host real_;
  std::optional<VirtualHost> silent_{};
  EventSink* sink_ = nullptr;
  const ScreenState* screen_ = nullptr;
  std::size_t target_ = 0;
  bool travelling_ = false;
};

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

}  // namespace vespera
