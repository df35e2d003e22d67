#pragma once
// The real-time host: one SDL window, the keyboard, the monotonic clock and the
// terminal the program was started from.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/host.hpp"
#include "platform/music_clock.hpp"
#include "platform/player_settings.hpp"
#include "platform/scene_keys.hpp"
#include "platform/sdl/sdl_video.hpp"
#include "platform/square_synth.hpp"

namespace vespera {

// An open audio device; closing it waits for a running callback to return.
class SdlAudioDevice {
 public:
  SdlAudioDevice() = default;
  ~SdlAudioDevice() { reset(); }
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  void reset(SDL_AudioDeviceID id = 0) {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = id;
  }
  SDL_AudioDeviceID id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  SDL_AudioDeviceID id_ = 0;
};

// SDL as a whole: shut down when the last of its objects has gone, unless its display
// connection failed (then every call into the video waits for an answer that never
// comes, and the process's end takes it all).
struct SdlLibrary {
  SdlLibrary() = default;
  ~SdlLibrary() {
    if (!leave_to_exit) SDL_Quit();
  }
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  bool leave_to_exit = false;
};

class SdlHost final : public Display, public ToneGenerator, public TimeBase, public Keyboard, public Console {
 public:
  explicit SdlHost(const PlayerSettings& settings = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  Host host();
  // The pace factor (2 = twice as fast); music and pauses keep their own time.
  void set_speed(double factor) { pace_.speed = factor; }
  // How the picture is scaled into the window, and by which path it gets there.
  void set_look(Scaling scaling, Aspect aspect) { video_.set_look(scaling, aspect); }
  void set_video_path(VideoPath path) { video_.set_path(path); }
  VideoPath video_path() const { return video_.path(); }
  SdlVideo& video() { return video_; }
  // How many times the window was updated (a frame is presented only when it changed).
  std::uint64_t presents() const { return video_.presents(); }

  // Display
  void open(const ScreenState& screen) override;
  void present() override;
  bool is_open() const override { return video_ready(); }
  void mode_changed(const ScreenState&) override { next_present_ = 0; }
  // ToneGenerator
  void set_divisor(std::uint16_t divisor) override;
  void set_speaker(bool on) override;
  bool has_sound() const { return static_cast<bool>(audio_); }
  int audio_buffer_samples() const { return audio_samples_; }
  int audio_rate() const { return audio_rate_; }
  // TimeBase
  void attach(EventSink& sink) override;
  void detach() override;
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

  // PageDown, PageUp and Home: called on the script's thread, outside any hold of the
  // ticks and after a viewer pause has ended (it may throw, to leave the show there).
  std::function<void(SceneStep)> on_scene_step{};
  // The show goes on from a scene's start reached on the virtual pace: the pace starts
  // now, and the system tick comes as far on as it would have.
  void resume_pace(ClockUnits until_system_tick);
  void set_title(const char* title);

  // A test seam: runs on the script's thread between its two reads of the tick state
  // (whether the music ticks run, then when the system ticks restarted), the gap where
  // a tune ending on the tick thread can fall.
  std::function<void()> between_tick_reads{};

  // The host has reported a fault of its own on standard error (the display lost, the
  // final text not written): the program ends with status 1.
  bool reported_fault() const { return reported_fault_; }

 private:
  ClockUnits elapsed() const;
  // Delivers due ticks, takes window events (at most every millisecond unless forced)
  // and presents when a frame is due. Returns how many events were delivered.
  int service(bool force_pump);
  int handle_event(const SDL_Event& event);
  // A window to draw in, its connection alive.
  bool video_ready() const { return video_.is_open() && !display_lost_; }
  // The window's own keys, which the show never sees; true when the key was one.
  bool window_key(const SDL_KeyboardEvent& key);
  void save_screen();
  void take_scene_step();
  // Pause: holds the show's time and sound until the next key press, which is dropped.
  void hold_for_viewer_pause();
  void window_closed();                   // throws WindowClosed, the first time
  void display_lost(const char* report);  // reports it, then ends the show as a closed window does
  void open_audio();
  static void audio_callback(void* self, Uint8* stream, int bytes);
  void fill_audio(std::int16_t* out, std::size_t count);
  void timer_thread_main(const std::stop_token& stop);

  // The members go in the reverse of this order: the tick sources (last) stop before
  // anything they reach, the window goes before SDL itself.
  SdlLibrary library_{};
  PlayerSettings settings_{};
  // Written by the script's thread with the ticks held off, read by the tick thread.
  EventSink* sink_ = nullptr;
  const ScreenState* screen_ = nullptr;
  SdlVideo video_{};
  bool closed_ = false;
  bool reported_fault_ = false;
  bool display_lost_ = false;  // the X connection failed: no more calls into the video

  std::int64_t start_ns_ = 0;
  ClockUnits deadline_ = 0;  // charged time, in show time
  PaceFactor pace_{};
  ClockUnits next_system_tick_ = system_tick_units;
  ClockUnits next_present_ = 0;
  ClockUnits last_pump_ = -units_per_second;
  KeyQueue queue_{};
  std::optional<SceneStep> scene_step_{};  // pressed, for take_scene_step
  std::int64_t step_pressed_ns_ = 0;       // when, until the new scene's first frame (VESPERA_DEBUG)

  // Music ticks: counted from the samples the audio device plays, or, without one,
  // from the clock on a timer thread. The synthesiser is played by the audio thread
  // and set by the player with the ticks held off (the device locked).
  int audio_rate_ = audio_rate_hz;
  int audio_samples_ = 0;
  std::optional<SquareSynth> synth_{};
  bool speaker_on_ = false;                 // the show's speaker, while a pause keeps the synthesiser quiet
  std::atomic<bool> viewer_paused_{false};  // the tick sources stand still
  std::atomic<bool> audio_started_{false};  // the audio thread has filled its first buffer
  std::atomic<bool> music_running_{false};
  SampleTicks sample_ticks_{audio_rate_hz};
  std::atomic<int> chained_system_ticks_{0};               // passed on by music ticks, for the script's thread
  std::atomic<std::int64_t> system_ticks_restart_ns_{-1};  // the timer went back to the system tick
  std::atomic<std::uint64_t> music_ticks_delivered_{0};    // every music tick, once its routine has run
  std::mutex timer_mutex_;
  std::int64_t music_start_ns_ = 0;
  std::int64_t music_ticks_done_ = 0;
  // The tick sources, one of them open at a time.
  SdlAudioDevice audio_{};
  std::jthread timer_thread_{};
};

}  // namespace vespera
