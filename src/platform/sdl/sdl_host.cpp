#include "platform/sdl/sdl_host.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/error.hpp"
#include "base/guard_main.hpp"
#include "platform/ending_signals.hpp"
#include "platform/os_files.hpp"
#include "platform/sdl/key_source.hpp"
#include "platform/sdl/monotonic_clock.hpp"
#include "platform/sdl/process_start.hpp"
#include "platform/sdl/terminal_console.hpp"
#include "platform/sdl/window_events.hpp"
#include "platform/sdl/window_keys.hpp"
#include "platform/sdl/x11_connection.hpp"
#include "platform/viewport.hpp"
#include "screen/screen.hpp"
#include "system/system.hpp"

namespace vespera {
namespace {

constexpr ClockUnits pump_interval = units_from_ns(1'000'000);

}  // namespace

SdlHost::SdlHost(const PlayerSettings& settings) : settings_(settings) {
  pace_.restart_at(0);
  pace_.set_speed(settings.speed);
  video_.set_look(settings.scaling, settings.aspect);
  // The program's own signal handling ends the show (catch_ending_signals).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// The members' order is the shutdown: the sound, the window, SDL.
SdlHost::~SdlHost() {
  restore_terminal();
  if (!display_lost_) return;
  // The failed connection cannot take them back: they go with the process.
  video_.abandon();
  library_.leave_to_exit = true;
}

Host SdlHost::host() { return Host{*this, *this, *this, *this, *this}; }

std::int64_t SdlHost::now_ns() const { return monotonic_ns(); }

void SdlHost::open(const ScreenState& screen) {
  screen_ = &screen;
  if (video_.is_open() || display_lost_) return;
  // Opening a window takes a while: a signal that came first ends the show before it.
  if (ending_signal_received()) window_closed();
  start_sdl_video();
  if (ending_signal_received()) window_closed();
  // The window and the way to it, at its first size: a whole multiple of 320x240, the
  // show's 4:3 at square pixels. Error 5 when there is none.
  video_.open(window_step_width * settings_.scale, window_step_height * settings_.scale, settings_.fullscreen);
  watch_x11_connection(video_.window());
  next_present_ = 0;
  begin_reading_keys(settings_.keys);
}

void SdlHost::present() {
  if (!video_ready()) return;
  if (screen_ != nullptr) video_.present(*screen_);
  if (screen_ != nullptr && settings_.captions) {
    // The show's time at its own pace, so that a row waits for as much of its work at any --speed.
    const auto show_time = static_cast<ClockUnits>(static_cast<double>(pace_.now()) * settings_.speed);
    write_captions(captions_.look(*screen_, show_time));
  }
  if (const auto pressed = steps_.frame_shown(); pressed && video_debug()) {
    std::fprintf(stderr, "vespera: travel: the first frame %.2f ms after the key\n",
                 static_cast<double>(monotonic_ns() - *pressed) / 1e6);
  }
  // The next look at the screen, one refresh on (half of one when presenting waits for
  // the refresh itself, so that no refresh is missed).
  next_present_ = pace_.now() + (video_.waits_for_refresh() ? video_.frame_units() / 2 : video_.frame_units());
}

void SdlHost::attach(EventSink& sink) {
  hold_ticks();
  sink_ = &sink;
  sound_.set_sink(&sink);
  release_ticks();
  sound_.open(settings_.mute, settings_.volume_percent);
}

void SdlHost::detach() {
  // The tick thread reads the sink only with the ticks held by itself: once this
  // hold is had, no tick routine is running and none will start with the old sink.
  hold_ticks();
  sink_ = nullptr;
  sound_.set_sink(nullptr);
  release_ticks();
}

void SdlHost::window_closed() {
  // Once: the shutdown that follows may take more events from the closing window.
  if (closed_) return;
  closed_ = true;
  throw WindowClosed{};
}

void SdlHost::fault(const std::string& why) {
  faulted_ = true;
  restore_terminal();
  report(player_program, why);
}

bool SdlHost::lose_display(const char* why) {
  if (display_lost_) return false;
  display_lost_ = true;
  fault(why);
  return true;
}

void SdlHost::display_lost(const char* why) {
  if (lose_display(why)) window_closed();
}

void SdlHost::take_scene_step() {
  const auto step = steps_.take();
  // An ending outranks a jump: a signal that came first ends the show, and once the
  // show is ending (its shutdown may still pump the window) no key takes it elsewhere.
  if (ending_signal_received()) window_closed();
  if (step && on_scene_step && !closed_) on_scene_step(*step);
}

void SdlHost::restart_pace_at(ClockUnits show_time, ClockUnits next_system_tick) {
  pace_.restart_at(show_time, next_system_tick);
  // Both count in show time, which has just jumped.
  next_present_ = 0;
  last_pump_ = -units_per_second;
}

void SdlHost::set_title(const char* title) {
  if (!video_ready()) return;
  // The old ASCII title property gets a '-' for each character beyond ASCII.
  char ascii[128] = {};
  std::size_t n = 0;
  for (const char* p = title; *p != 0 && n + 1 < sizeof ascii; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      ascii[n++] = *p;
    } else if ((byte & 0xC0) != 0x80) {
      ascii[n++] = '-';
    }
  }
  SDL_SetWindowTitle(video_.window(), ascii);
  set_x11_utf8_title(video_.window(), title);
}

void SdlHost::hold_for_viewer_pause() {
  const WaitEnd end = waits_.pause(drawn_screen());
  if (end.lost != nullptr) display_lost(end.lost);
  if (end.closed) window_closed();
  take_scene_step();
}

int SdlHost::handle_event(const SDL_Event& e) {
  const WindowEvent w = classify_window_event(e);
  switch (w.kind) {
    case WindowEvent::Kind::close: window_closed(); return 0;
    case WindowEvent::Kind::window:
      video_.handle_event(e);
      next_present_ = 0;
      return 0;
    case WindowEvent::Kind::viewer_pause: hold_for_viewer_pause(); return 0;
    case WindowEvent::Kind::scene_step: steps_.press(w, monotonic_ns()); return 0;
    case WindowEvent::Kind::key:
      if (sink_ != nullptr) sink_->key_down();
      if (w.key) {
        if (const auto code = translate_key(*w.key, w.mods)) queue_.push(*code);
      }
      return 1;
    default: use_window_key(w, video_, sound_, screen_); return 0;
  }
}

int SdlHost::service_events(bool force_pump) {
  if (ending_signal_received()) window_closed();
  if (const char* lost = take_x11_failure()) display_lost(lost);
  int delivered = 0;
  const ClockUnits now = pace_.now();
  if (video_ready() && (force_pump || now - last_pump_ >= pump_interval)) {
    last_pump_ = now;
    SDL_Event e;
    // Up to a scene key: what comes after it is for the scene it leads to.
    while (!steps_.pending() && SDL_PollEvent(&e) != 0) delivered += handle_event(e);
    if (const char* lost = take_x11_failure()) display_lost(lost);
    // The window's close, already queued behind the key, outranks it.
    if (steps_.pending() && SDL_HasEvent(SDL_QUIT) == SDL_TRUE) window_closed();
    take_scene_step();
  }
  if (video_ready() && now >= next_present_) present();
  return delivered;
}

void SdlHost::wait_until(ClockUnits now, ClockUnits until, bool for_event) {
  // Keeping the window alive: awake for its next frame.
  if (video_ready()) until = std::min(until, next_present_);
  if (!for_event) {
    if (until > now) sleep_ns(ns_from_units(until - now));
    return;
  }
  const auto ms = static_cast<int>(std::clamp<std::int64_t>(ns_from_units(until - now) / 1'000'000, 1, 50));
  if (video_ready()) {
    SDL_WaitEventTimeout(nullptr, ms);
  } else {
    sleep_ms(ms);
  }
}

std::optional<KeyCode> SdlHost::take_key() {
  pace_.service(false);
  return queue_.pop();
}

bool SdlHost::input_is_terminal() { return keys_from_window(settings_.keys); }
bool SdlHost::output_is_terminal() { return is_terminal(1); }

std::optional<std::uint8_t> SdlHost::read_input_byte() {
  // The window kept alive while standard input is silent.
  const InputByte input = wait_for_input_byte([this] { pace_.service(false); });
  if (input.status == InputByte::Status::byte) return input.byte;
  // Not the end of the input: the show ends there all the same, with the report.
  if (input.status == InputByte::Status::failed) {
    fault(std::string("standard input could not be read (") + std::strerror(input.error) + ")");
  }
  return std::nullopt;
}

void SdlHost::write_captions(std::span<const ShownLine> lines) {
  for (const ShownLine& line : lines) {
    // One write a line, so that lines stay whole beside the program's other messages.
    std::array<char, sizeof line.utf8 + 1> text{};
    std::copy_n(line.utf8.begin(), line.size, text.begin());
    text[line.size] = '\n';
    std::fwrite(text.data(), 1, line.size + 1u, stderr);
  }
}

void SdlHost::show_final_screen(const ScreenState& screen) {
  if (settings_.captions) write_captions(captions_.finish(screen));
  if (!write_final_text(screen)) {
    // A full disk or a reader that went away: the text is lost, and that is said.
    const int why = errno;
    fault(std::string("the final text could not be written to standard output (") + std::strerror(why) + ")");
  }
  if (!holds_final_screen()) return;
  screen_ = &screen;  // the round that drew it may be gone
  if (final_screen_title_ != nullptr) set_title(final_screen_title_);
  if (const char* lost = waits_.hold_final_screen(screen)) lose_display(lost);
  screen_ = nullptr;
}

bool SdlHost::holds_final_screen() {
  // Not after the window's close or a signal, nor without a window a key could reach.
  if (closed_ || ending_signal_received() || !video_ready()) return false;
  return wants_final_hold(settings_.hold, SDL_GetCurrentVideoDriver(), output_is_terminal(), input_is_terminal());
}

void SdlHost::write_error(const std::string& utf8) {
  restore_terminal();
  std::fputs(utf8.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace vespera
