#pragma once
// The web host: the show in a browser page, on the page's one thread. The script runs
// until the modelled PC is ahead of the clock, then yields to the page until its next
// frame (where the real-time host would sleep); the page draws the newest screen at the
// display's refresh. Web Audio's sample count drives the music ticks as a sound
// device's does natively; the keys come from KeyboardEvent.code through the one key
// table and the PC keyboard model. The page calls in only between the script's yields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/host.hpp"
#include "platform/music_clock.hpp"
#include "platform/real_time_pace.hpp"
#include "platform/square_synth.hpp"
#include "platform/web/page.hpp"

namespace vespera {

class WebHost final : public Display,
                      public ToneGenerator,
                      public TimeBase,
                      public Keyboard,
                      public Console,
                      private PacedHost {
 public:
  // audio_rate: the page's sample rate, or 0 without sound (the music ticks then come
  // from the clock).
  explicit WebHost(int audio_rate);

  Host host();
  // The pace factor (2 = twice as fast); music and pauses keep their own time.
  void set_speed(double factor) { pace_.set_speed(factor); }

  // From the page. A key went down: its row in the key table, or -1 for a key the PC
  // keyboard does not have (it still counts as a key-down).
  void key_went_down(int key_row, Modifiers mods);
  // The page's sound does not run after all: the music ticks come from the clock from now.
  void sound_lost();
  // The viewer's Pause, from the page: the show, its time and its sound stand still from
  // now until end_viewer_pause, the show held at its next yield.
  void begin_viewer_pause();
  void end_viewer_pause();
  bool in_viewer_pause() const { return paused_; }
  // The next count samples of sound (at most max_audio_samples), as floats.
  const float* fill_audio(std::size_t count);
  static constexpr std::size_t max_audio_samples = 16384;
  std::uint64_t music_ticks() const { return music_ticks_; }
  // The real-time pace, for the show's jumps in time.
  RealTimePace& pace() { return pace_; }
  const ScreenState* screen() const { return screen_; }
  PageCanvas& canvas() { return canvas_; }
  // Called on the show's side after each yield to the page (it may throw, to leave the
  // show there: the page's scene keys).
  std::function<void()> after_yield{};

  // Display
  void open(const ScreenState& screen) override { screen_ = &screen; }
  void present() override {}  // the page draws the newest screen at its next frame
  bool is_open() const override { return screen_ != nullptr; }
  void mode_changed(const ScreenState&) override {}
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override;
  void set_speaker(bool on) override;
  // TimeBase
  void attach(EventSink& sink) override { sink_ = &sink; }
  void detach() override { sink_ = nullptr; }
  void charge(ClockUnits cost) override { pace_.charge(cost); }
  void deliver_due_events() override { pace_.deliver_due_events(); }
  void wait_for_event() override { pace_.wait_for_event(); }
  void set_music_ticks(bool running) override;
  // The page runs the sound between the script's yields and no held step yields: the
  // ticks are held off already.
  void hold_ticks() override {}
  void release_ticks() override {}
  // Keyboard
  std::optional<KeyCode> take_key() override;
  // Console: the keyboard is standard input; the page shows the final text in its colours.
  bool input_is_terminal() override { return true; }
  bool output_is_terminal() override { return false; }
  std::optional<std::uint8_t> read_input_byte() override { return std::nullopt; }
  void show_final_screen(const ScreenState& screen) override;
  void write_error(const std::string& utf8) override;

 private:
  // PacedHost: the page's clock, the music ticks, the key-downs and the yields.
  std::int64_t now_ns() const override;
  // Without sound the music ticks come from the clock: they run here.
  int take_passed_on_ticks() override;
  TimerState take_timer_state() override;
  void system_tick() override {
    if (sink_ != nullptr) sink_->system_tick();
  }
  // The key-downs that came from the page; returns how many.
  int service_events(bool force) override;
  std::uint64_t music_ticks_run() const override { return music_ticks_; }
  void wait_until(ClockUnits, ClockUnits, bool) override { yield_to_page(); }
  // Hands the page the newest screen and lets it run until its next frame, and longer
  // while the viewer holds the show.
  void yield_to_page();
  void music_tick();

  EventSink* sink_ = nullptr;
  const ScreenState* screen_ = nullptr;
  PageCanvas canvas_{};
  // The page cannot sleep, only yield: the work yields whenever it is ahead at all.
  RealTimePace pace_{*this, 1};
  KeyQueue queue_{};

  // Key-downs from the page, waiting for the script's next step.
  struct PendingKey {
    int row = -1;
    Modifiers mods{};
  };
  std::array<PendingKey, 64> pending_{};
  std::size_t pending_head_ = 0, pending_count_ = 0;

  // Music ticks: counted from the samples the page plays, or from the clock.
  std::optional<SquareSynth> synth_{};
  SampleTicks sample_ticks_;
  bool music_running_ = false;
  bool speaker_on_ = false;  // the show's speaker, while a pause keeps the synthesiser quiet
  bool paused_ = false;      // the viewer's Pause
  std::int64_t pause_began_ns_ = 0;
  int chained_system_ticks_ = 0;  // passed on by music ticks, for the script's next step
  std::uint64_t music_ticks_ = 0;
  std::int64_t system_ticks_restart_ns_ = -1;  // the timer went back to the system tick
  ClockTicks clock_ticks_{};                   // without sound
  std::array<std::int16_t, max_audio_samples> samples_{};
  std::array<float, max_audio_samples> audio_out_{};
};

}  // namespace vespera
