#pragma once
// A show that begins at one of its scenes: the full run from the beginning, on the
// virtual pace, silently, without drawing or waiting, up to that scene's start; from
// there on the real host plays it. Everything carried over (pixels, palette, cursor,
// world window, music settings, the notes queued, the tone sounding) is the full run's,
// because it is the full run.
#include <cstddef>
#include <functional>
#include <optional>

#include "host/host.hpp"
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
  // Display: the real one is opened as it would be, so that a missing display fails
  // where it would; the silent host's, on the way, draws nothing.
  void open(const ScreenState& screen) override;
  void present() override { playing().display.present(); }
  bool is_open() const override { return real_.display.is_open(); }
  void mode_changed(const ScreenState& screen) override { playing().display.mode_changed(screen); }
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override { playing().tone.set_divisor(divisor); }
  void set_speaker(bool on) override { playing().tone.set_speaker(on); }
  // TimeBase
  void attach(EventSink& sink) override;
  void detach() override;
  void charge(ClockUnits cost) override { playing().time.charge(cost); }
  void deliver_due_events() override { playing().time.deliver_due_events(); }
  void wait_for_event() override { playing().time.wait_for_event(); }
  void set_music_ticks(bool running) override { playing().time.set_music_ticks(running); }
  void hold_ticks() override { playing().time.hold_ticks(); }
  void release_ticks() override { playing().time.release_ticks(); }
  // Keyboard: nothing is pressed on the way
  std::optional<KeyCode> take_key() override { return playing().keyboard.take_key(); }

 private:
  // The host the show plays on now: the silent one on the way, then the real one.
  Host& playing() { return travelling_ ? *silent_host_ : real_; }
  void arrive();

  Host real_;
  std::optional<VirtualHost> silent_{};
  std::optional<Host> silent_host_{};
  EventSink* sink_ = nullptr;
  const ScreenState* screen_ = nullptr;
  std::size_t target_ = 0;
  bool travelling_ = false;
};

}  // namespace vespera
