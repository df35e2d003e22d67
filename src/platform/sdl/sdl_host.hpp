#pragma once
// The real-time host: one SDL window, the keyboard, the monotonic clock and the
// terminal the program was started from.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/host.hpp"
#include "platform/square_synth.hpp"

namespace vespera {

class SdlHost final : public Display, public ToneGenerator, public TimeBase, public Keyboard, public Console {
 public:
  SdlHost();
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  Host host();
  // The pace factor (2 = twice as fast); music and pauses keep their own time.
  void set_speed(double factor) { pace_.speed = factor; }

  // Display
  void open(const ScreenState& screen) override;
  void present() override;
  bool is_open() const override { return video_ready_; }
  void mode_changed(const ScreenState&) override { next_present_ = 0; }
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override;
  void set_speaker(bool on) override;
  bool has_sound() const { return audio_ != 0; }
  int audio_buffer_samples() const { return audio_samples_; }
  int audio_rate() const { return audio_rate_; }
  // TimeBase
  void attach(EventSink& sink) override;
  void charge(ClockUnits cost) override;
  void deliver_due_events() override;
  void wait_for_event() override;
  void set_music_ticks(bool running) override;
  void hold_ticks() override;
  void release_ticks() override;
  // Keyboard
  std::optional<KeyCode> take_key() override;
  // Console
  bool input_is_terminal() override;
  bool output_is_terminal() override;
  std::optional<std::uint8_t> read_input_byte() override;
  void show_final_screen(const ScreenState& screen) override;
  void write_error(const std::string& utf8) override;

 private:
  ClockUnits elapsed() const;
  // Delivers due ticks, takes window events (at most every millisecond unless forced)
  // and presents when a frame is due. Returns how many events were delivered.
  int service(bool force_pump);
  int handle_event(const SDL_Event& event);
  void toggle_fullscreen();
  void window_closed();  // throws WindowClosed, the first time
  void render_frame();
  bool ensure_textures(int width, int height);
  void open_audio();
  static void audio_callback(void* self, Uint8* stream, int bytes);
  void fill_audio(std::int16_t* out, std::size_t count);
  void timer_thread_main();

  EventSink* sink_ = nullptr;
  const ScreenState* screen_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;    // the screen at its own size, nearest
  SDL_Texture* upscaled_ = nullptr;  // integer pre-scale, linear to the window
  int source_w_ = 0, source_h_ = 0, upscaled_w_ = 0, upscaled_h_ = 0;
  bool vsync_ = false;
  bool video_ready_ = false;
  bool closed_ = false;

  std::int64_t start_ns_ = 0;
  ClockUnits deadline_ = 0;  // charged time, in show time
  PaceFactor pace_{};
  ClockUnits next_system_tick_ = system_tick_units;
  ClockUnits next_present_ = 0;
  ClockUnits frame_units_ = units_per_second / 60;
  ClockUnits last_pump_ = -units_per_second;
  KeyQueue queue_{};

  // Music ticks: counted from the samples the audio device plays, or, without one,
  // from the clock on a timer thread. Only the tick side touches the synthesiser.
  SDL_AudioDeviceID audio_ = 0;
  int audio_rate_ = 48000;
  int audio_samples_ = 0;
  std::optional<SquareSynth> synth_{};
  std::atomic<bool> music_running_{false};
  std::int64_t sample_accumulator_ = 0;                    // PIT cycles times the sample rate
  std::atomic<int> chained_system_ticks_{0};               // passed on by music ticks, for the script's thread
  std::atomic<std::int64_t> system_ticks_restart_ns_{-1};  // the timer went back to the system tick
  std::thread timer_thread_;
  std::mutex timer_mutex_;
  std::atomic<bool> timer_stop_{false};
  std::int64_t music_start_ns_ = 0;
  std::int64_t music_ticks_done_ = 0;
};

}  // namespace vespera
