#pragma once
// The virtual host: time is a number that only work and waits advance. Ticks are
// stepped in order as it advances, waits jump to the next event, key presses come
// from a script. Same script, same results, every run.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.hpp"
#include "platform/square_synth.hpp"

namespace vespera {

// The show waits where nothing in virtual time will ever end the wait: past the time
// limit, or in a viewer's Pause that no later key press ends. Thrown from the host's
// wait through the show, whose services cannot name it, to whoever runs the show on
// this host, which reports why (a fault of the run's script, not of the program; where
// nobody looks for it, it is told as an internal failure with its reason).
struct ShowStalled : std::exception {
  explicit ShowStalled(std::string line) : why(std::move(line)) {}
  const char* what() const noexcept override { return why.c_str(); }
  std::string why;  // one line
};

// A key press of the script: at a show time, the physical key with its shift state.
struct ScriptedKey {
  ClockUnits at = 0;
  PhysicalKey key{};
  Modifiers mods{};
  std::optional<KeyCode> code{};  // queue this entry instead of what the key gives
  std::uint32_t tag = 0;          // who asked for the press, for a report of it lost
};

// What the virtual host does, told as it happens, as the show's observers are told of the
// show (SceneObserver, PollObserver): the renderer's outputs and the tests read a run
// through it. Each does nothing unless overridden.
class VirtualHostObserver {
 public:
  virtual ~VirtualHostObserver() = default;
  // The tone changed: at time t, the divisor and whether the speaker is on.
  virtual void tone_changed(ClockUnits /*t*/, std::uint16_t /*divisor*/, bool /*speaker_on*/) {}
  // The script asked for the screen to be shown.
  virtual void presented(ClockUnits /*t*/) {}
  // The screen switched its mode.
  virtual void mode_switched(ClockUnits /*t*/, const ScreenState& /*screen*/) {}
  // Frame k is due, at the host's frame rate (set_frame_rate), at time t.
  virtual void frame_due(std::uint64_t /*k*/, ClockUnits /*t*/) {}
  // A press found the keyboard queue full, and was lost.
  virtual void key_lost(const ScriptedKey& /*key*/) {}
  // Work was charged (tests count the kinds of work done).
  virtual void charged(ClockUnits /*cost*/) {}
};

class VirtualHost final : public Display, public ToneGenerator, public TimeBase, public Keyboard, public Console {
 public:
  VirtualHost();

  Host host();

  // Set-up by the test or the renderer.
  // In time order with the others; same times keep their order. Pause (without Ctrl)
  // holds the show until the next key press, as the real-time host's window does.
  void press(ScriptedKey key);
  void press_at(double seconds, PhysicalKey key, Modifiers mods = {});
  void set_speed(double factor) { pace_.speed = factor; }
  void set_terminals(bool input, bool output) { input_terminal_ = input, output_terminal_ = output; }
  void set_input(std::string bytes);  // standard input redirected from these bytes
  void set_display_available(bool available) { display_available_ = available; }
  void set_time_limit(double seconds) { time_limit_ = static_cast<ClockUnits>(seconds * units_per_second); }
  // The sound's volume for capture_audio, in percent (as --volume sets it).
  void set_volume(int percent) { volume_percent_ = percent; }
  // Synthesise the speaker sample-exact into audio() from now on.
  void capture_audio(int sample_rate = audio_rate_hz, double reserve_seconds = 240);
  // Renders the sound up to the present time and returns it.
  const std::vector<std::int16_t>& audio();
  // Renders it on past the present, up to t, the speaker as it stands (after the run: the
  // speaker's last fade, then silence), and returns it.
  const std::vector<std::int16_t>& audio_until(ClockUnits t);
  // Told of what the host does (the tones, the screen shown, the frames, the keys lost,
  // the work charged).
  VirtualHostObserver* observer = nullptr;
  // Frames sampled at a fixed rate for the observer: frame k is the screen at time k / fps.
  void set_frame_rate(int fps) { fps_ = fps; }
  // Delivers the frames due up to now (at the end of a run).
  void flush_frames();
  // The number of the next frame to come, and the time of frame k.
  std::uint64_t next_frame() const { return next_frame_; }
  ClockUnits frame_time(std::uint64_t k) const { return static_cast<ClockUnits>(k) * units_per_second / fps_; }

  // What happened.
  ClockUnits now() const { return now_; }
  double seconds() const { return seconds_from_units(now_); }
  const std::string& final_text() const { return final_text_; }
  const std::string& error_text() const { return error_text_; }
  std::uint64_t system_ticks() const { return system_ticks_; }
  std::uint64_t music_ticks() const { return music_ticks_; }
  std::uint64_t key_downs() const { return key_downs_; }
  std::uint64_t polls() const { return polls_; }  // keyboard queue reads
  bool speaker_on() const { return speaker_; }
  std::uint16_t divisor() const { return divisor_; }
  const ScreenState* screen() const { return screen_; }

  // Display
  void open(const ScreenState& screen) override;
  void present() override;
  bool is_open() const override { return screen_ != nullptr; }
  void mode_changed(const ScreenState& screen) override {
    if (observer != nullptr) observer->mode_switched(now_, screen);
  }
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override;
  void set_speaker(bool on) override;
  // TimeBase
  void attach(EventSink& sink) override { sink_ = &sink; }
  void detach() override { sink_ = nullptr; }
  void charge(ClockUnits cost) override;
  void deliver_due_events() override {}
  void wait_for_event() override;
  void set_music_ticks(bool running) override;
  void hold_ticks() override {}
  void release_ticks() override {}
  bool music_ticks_running() const { return music_running_; }
  // When the timer's next ticks come.
  ClockUnits next_system_tick() const { return next_system_tick_; }
  ClockUnits next_music_tick() const { return next_music_tick_; }
  // Another run hands the show over at a scene's start: the ticks go on in the phase
  // they had there (called after set_music_ticks).
  void resume_ticks(ClockUnits until_system_tick, ClockUnits until_music_tick) {
    next_system_tick_ = now_ + until_system_tick;
    if (music_running_) next_music_tick_ = now_ + until_music_tick;
  }
  // Keyboard
  std::optional<KeyCode> take_key() override;
  // Console
  bool input_is_terminal() override { return input_terminal_; }
  bool output_is_terminal() override { return output_terminal_; }
  std::optional<std::uint8_t> read_input_byte() override;
  void show_final_screen(const ScreenState& screen) override;
  void write_error(const std::string& utf8) override { error_text_ += utf8; }

 private:
  // Moves time on to target, delivering every event on the way; with stop_at_event,
  // stops after the first instant that had one.
  void advance(ClockUnits target, bool stop_at_event);

  void render_audio_to(ClockUnits t);
  // The viewer pressed Pause: time stands still until the key press that ends it.
  void hold_for_viewer_pause(ClockUnits& target);

  EventSink* sink_ = nullptr;
  std::optional<SquareSynth> synth_{};
  int volume_percent_ = 100;
  std::vector<std::int16_t> audio_{};
  const ScreenState* screen_ = nullptr;
  ClockUnits now_ = 0;
  ClockUnits next_system_tick_ = system_tick_units;
  ClockUnits next_music_tick_ = 0;
  bool music_running_ = false;
  PaceFactor pace_{};
  ClockUnits time_limit_ = longest_run_seconds * units_per_second;
  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  KeyQueue queue_{};
  bool input_terminal_ = true;
  bool output_terminal_ = false;
  std::string input_;
  std::size_t input_pos_ = 0;
  bool display_available_ = true;
  std::uint16_t divisor_ = 0;
  bool speaker_ = false;
  std::string final_text_;
  std::string error_text_;
  std::uint64_t system_ticks_ = 0;
  std::uint64_t music_ticks_ = 0;
  std::uint64_t key_downs_ = 0;
  std::uint64_t polls_ = 0;
  int fps_ = 0;
  std::uint64_t next_frame_ = 0;
};

}  // namespace vespera
