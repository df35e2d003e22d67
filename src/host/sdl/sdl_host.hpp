#pragma once
// The real-time host: one SDL window, the keyboard, the monotonic clock and the
// terminal the program was started from.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/host.hpp"

namespace vespera {

class SdlHost final : public Display, public ToneGenerator, public TimeBase, public Keyboard, public Console {
 public:
  SdlHost();
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  Host host();

  // Display
  void open(const ScreenState& screen) override;
  void present() override;
  bool is_open() const override { return video_ready_; }
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override;
  void set_speaker(bool on) override;
  // TimeBase
  void attach(EventSink& sink) override { sink_ = &sink; }
  void charge(ClockUnits cost) override;
  void deliver_due_events() override;
  void wait_for_event() override;
  void set_music_ticks(bool running) override;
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
  void render_frame();
  bool ensure_textures(int width, int height);

  EventSink* sink_ = nullptr;
  const ScreenState* screen_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;    // the screen at its own size, nearest
  SDL_Texture* upscaled_ = nullptr;  // integer pre-scale, linear to the window
  int source_w_ = 0, source_h_ = 0, upscaled_w_ = 0, upscaled_h_ = 0;
  bool vsync_ = false;
  bool video_ready_ = false;

  std::int64_t start_ns_ = 0;
  ClockUnits deadline_ = 0;         // charged time, in show time
  double charge_remainder_ = 0.0;
  double speed_ = 1.0;
  ClockUnits next_system_tick_ = system_tick_units;
  ClockUnits next_present_ = 0;
  ClockUnits frame_units_ = units_per_second / 60;
  ClockUnits last_pump_ = -units_per_second;
  bool music_running_ = false;
  KeyQueue queue_{};
};

}  // namespace vespera
