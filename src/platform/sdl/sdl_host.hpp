#pragma once
// The real-time host: one SDL window, the keyboard, the monotonic clock and the
// terminal the program was started from. Its rooms: the pace (real_time_pace), the
// sound and music ticks (sdl_sound), the window (sdl_video and its ways), the
// window's events (window_events), its own keys (window_keys), the scene keys
// (scene_step_keys), the viewer's Pause and the held final screen (viewer_waits),
// where the keys come from (key_source), the screenshot file and the terminal console.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/guard_main.hpp"
#include "host/host.hpp"
#include "platform/player_settings.hpp"
#include "platform/real_time_pace.hpp"
#include "platform/scene_keys.hpp"
#include "platform/screen_lines.hpp"
#include "platform/sdl/scene_step_keys.hpp"
#include "platform/sdl/sdl_sound.hpp"
#include "platform/sdl/sdl_video.hpp"
#include "platform/sdl/viewer_waits.hpp"
#include "platform/sdl/window_events.hpp"

namespace vespera {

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

// Every sleep is a switch of threads and a timer: the work sleeps once it is this far
// ahead of its pace, not after every small step. Less than an eighth of a refresh, so
// no frame shows it.
inline constexpr ClockUnits sdl_min_sleep = units_from_ns(2'000'000);

class SdlHost final : public Display,
                      public ToneGenerator,
                      public TimeBase,
                      public Keyboard,
                      public Console,
                      private PacedHost {
 public:
  explicit SdlHost(const PlayerSettings& settings = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  Host host();
  // The pace factor (2 = twice as fast); music and pauses keep their own time.
  void set_speed(double factor) { pace_.set_speed(factor); }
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
  void set_divisor(std::uint16_t divisor) override { sound_.set_divisor(divisor); }
  void set_speaker(bool on) override { sound_.set_speaker(on); }
  bool has_sound() const { return sound_.has_sound(); }
  const SoundLevel& sound_level() const { return sound_.sound_level(); }
  int audio_buffer_samples() const { return sound_.buffer_samples(); }
  int audio_rate() const { return sound_.rate(); }
  // TimeBase
  void attach(EventSink& sink) override;
  void detach() override;
  void charge(ClockUnits cost) override { pace_.charge(cost); }
  void deliver_due_events() override { pace_.deliver_due_events(); }
  void wait_for_event() override { pace_.wait_for_event(); }
  void set_music_ticks(bool running) override { sound_.set_music_ticks(running); }
  void hold_ticks() override { sound_.hold(); }
  void release_ticks() override { sound_.release(); }
  // Keyboard
  std::optional<KeyCode> take_key() override;
  // The show goes on from a scene's start reached on the virtual pace: the pace starts
  // at that show moment, the system tick comes at next_system_tick, the window is
  // looked at and drawn at once.
  void restart_pace_at(ClockUnits show_time, ClockUnits next_system_tick);
  // PageDown, PageUp and Home: called on the script's thread, outside any hold of the
  // ticks and after a viewer pause has ended (it may throw, to leave the show there).
  std::function<void(SceneStep)> on_scene_step{};
  void set_title(const char* title);
  // The window's title while it holds the final screen after the show.
  void set_final_screen_title(const char* title) { final_screen_title_ = title; }
  // Console
  bool input_is_terminal() override;
  bool output_is_terminal() override;
  std::optional<std::uint8_t> read_input_byte() override;
  void show_final_screen(const ScreenState& screen) override;
  void write_error(const std::string& utf8) override;

  // A test seam: runs on the script's thread between its two reads of the tick state
  // (whether the music ticks run, then when the system ticks restarted), the gap where
  // a tune ending on the tick thread can fall.
  std::function<void()> between_tick_reads{};

  // The program's exit status after a show that ended with show_status: a fault of the
  // host's own (fault) makes it a failure.
  int exit_status(int show_status) const { return faulted_ ? exit_failure : show_status; }

 private:
  // PacedHost: the clock, the tick sources' state, the window's events and the sleeps.
  std::int64_t now_ns() const override;
  int take_passed_on_ticks() override { return sound_.take_passed_on_ticks(); }
  TimerState take_timer_state() override { return sound_.take_timer_state(between_tick_reads); }
  void system_tick() override {
    if (sink_ != nullptr) sink_->system_tick();
  }
  // Takes window events (at most every millisecond unless forced) and presents when a
  // frame is due. Returns how many events were delivered.
  int service_events(bool force_pump) override;
  std::uint64_t music_ticks_run() const override { return sound_.music_ticks_run(); }
  void wait_until(ClockUnits now, ClockUnits until, bool for_event) override;

  int handle_event(const SDL_Event& event);
  // A window to draw in, its connection alive.
  bool video_ready() const { return video_.is_open() && !display_lost_; }
  // The screen the window shows as it stands, when there is one and a window to draw in.
  const ScreenState* drawn_screen() const { return video_ready() ? screen_ : nullptr; }
  // A scene key pressed (steps_): told to on_scene_step, now or as a pause ends.
  void take_scene_step();
  // Pause (waits_), then what ended it: the display's failure, the close, a scene key.
  void hold_for_viewer_pause();
  // The window kept on the final screen after the end (waits_), when it should be.
  bool holds_final_screen();
  // --captions: the lines that appeared, each a line on standard error.
  void write_captions(std::span<const ShownLine> lines);
  void window_closed();  // throws WindowClosed, the first time
  // A fault of the host's own (standard input unreadable, the final text not written,
  // the display lost): the report, in the programs' one form, and status 1 at the end.
  void fault(const std::string& why);
  // The X connection failed: reported once (true the first time), no more calls into the video.
  bool lose_display(const char* why);
  void display_lost(const char* why);  // lose_display, then the show ends as a closed window ends it

  // The members go in the reverse of this order: the sound (last) stops before
  // anything it reaches, the window goes before SDL itself.
  SdlLibrary library_{};
  PlayerSettings settings_{};
  EventSink* sink_ = nullptr;  // for the system ticks and the keys, on the script's thread
  const ScreenState* screen_ = nullptr;
  SdlVideo video_{};
  bool closed_ = false;
  bool faulted_ = false;
  bool display_lost_ = false;  // the X connection failed: no more calls into the video
  const char* final_screen_title_ = nullptr;

  RealTimePace pace_{*this, sdl_min_sleep};
  ClockUnits next_present_ = 0;
  ClockUnits last_pump_ = -units_per_second;
  KeyQueue queue_{};
  SceneStepKeys steps_{};
  ViewerWaits waits_{video_, sound_, pace_, steps_};  // sound_ comes later, used only once it is there
  ScreenLines captions_{};                            // what --captions writes, read at each look at the screen

  // The music ticks and the sound: last, so that they stop before anything they reach.
  SdlSound sound_{};
};

}  // namespace vespera
