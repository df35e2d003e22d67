#include "platform/sdl/sdl_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/error.hpp"
#include "platform/screen_png.hpp"
#include "platform/sdl/process_start.hpp"
#include "platform/sdl/sdl_keys.hpp"
#include "platform/sdl/search_messages.hpp"
#include "platform/sdl/x11_connection.hpp"
#include "platform/viewer_pause.hpp"
#include "platform/viewport.hpp"
#include "screen/screen.hpp"
#include "screen/text_dump.hpp"

namespace vespera {
namespace {

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr ClockUnits pump_interval = units_from_ns(1'000'000);
// Every sleep is a switch of threads and a timer: the work sleeps once it is this far
// ahead of its pace, not after every small step. Less than an eighth of a refresh, so
// no frame shows it.
constexpr ClockUnits min_sleep = units_from_ns(2'000'000);

// ANSI colors on a terminal that shows them, unless the viewer asked for none.
bool colors_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace

SdlHost::SdlHost(const PlayerSettings& settings) : settings_(settings), start_ns_(monotonic_ns()) {
  pace_.speed = settings.speed;
  video_.set_look(settings.scaling, settings.aspect);
  // The program's own signal handling ends the show (catch_ending_signals).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// The members' order is the shutdown: the tick sources, the window, SDL.
SdlHost::~SdlHost() {
  if (!display_lost_) return;
  // The failed connection cannot take them back: they go with the process.
  video_.abandon();
  library_.leave_to_exit = true;
}

Host SdlHost::host() { return Host{*this, *this, *this, *this, *this}; }

ClockUnits SdlHost::elapsed() const { return units_from_ns(monotonic_ns() - start_ns_); }

void SdlHost::open(const ScreenState& screen) {
  screen_ = &screen;
  if (video_.is_open() || display_lost_) return;
  // Opening a window takes a while: a signal that came first ends the show before it.
  if (ending_signal_received()) window_closed();
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  take_over_x11_errors();
  quiet_unreachable_wayland();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) no_display(SDL_GetError());
  if (ending_signal_received()) window_closed();
  // SDL falls back to an invisible off-screen driver when it finds no display; the
  // show must not play unseen, so that counts as no display unless it was asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && std::string_view(driver) == "offscreen" &&
      (wanted == nullptr || std::string_view(wanted) != "offscreen")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    no_display("no X11 or Wayland display found");
  }
  // The window and the way to it, at its first size: a whole multiple of 320x240, the
  // show's 4:3 at square pixels. Error 5 when there is none.
  video_.open(window_step_width * settings_.scale, window_step_height * settings_.scale, settings_.fullscreen);
  watch_x11_connection(video_.window());
  next_present_ = 0;
  if (settings_.keys == KeySource::automatic && isatty(STDIN_FILENO) != 1) {
    std::fputs(
        "vespera: standard input is not a terminal, so the show reads its keys from there, not from the window "
        "(--keys window reads the window)\n",
        stderr);
  }
}

void SdlHost::present() {
  if (!video_ready()) return;
  if (screen_ != nullptr) video_.present(*screen_);
  if (step_pressed_ns_ != 0 && !scene_step_ && video_debug()) {
    std::fprintf(stderr, "vespera: travel: the first frame %.2f ms after the key\n",
                 static_cast<double>(monotonic_ns() - step_pressed_ns_) / 1e6);
  }
  step_pressed_ns_ = 0;
  // The next look at the screen, one refresh on (half of one when presenting waits for
  // the refresh itself, so that no refresh is missed).
  next_present_ = elapsed() + (video_.waits_for_refresh() ? video_.frame_units() / 2 : video_.frame_units());
}

void SdlHost::attach(EventSink& sink) {
  hold_ticks();
  sink_ = &sink;
  release_ticks();
  open_audio();
}

void SdlHost::detach() {
  // The tick thread reads the sink only with the ticks held by itself: once this
  // hold is had, no tick routine is running and none will start with the old sink.
  hold_ticks();
  sink_ = nullptr;
  release_ticks();
}

void SdlHost::open_audio() {
  if (audio_ || timer_thread_.joinable()) return;
  // Muted, no device is looked for; the music ticks come from the clock, without a notice.
  if (!settings_.mute) {
    std::string why;
    quiet_alsa_search();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = audio_rate_hz;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 256;  // about 5 ms of latency
      want.callback = &SdlHost::audio_callback;
      want.userdata = this;
      audio_.reset(SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE));
      if (audio_) {
        audio_rate_ = have.freq;
        audio_samples_ = have.samples;
      }
    }
    if (!audio_) why = SDL_GetError();
    if (audio_) {
      synth_.emplace(audio_rate_, settings_.volume_percent);
      sample_ticks_ = SampleTicks(audio_rate_);
      SDL_PauseAudioDevice(audio_.id(), 0);
      // SDL's audio thread reads SDL's hints as it starts, unguarded, and the window's
      // set-up writes them: the window waits until that thread has filled a buffer.
      for (int ms = 0; ms < 200 && !audio_started_.load(std::memory_order_acquire); ++ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return;
    }
    std::fprintf(stderr, "vespera: no sound device (%s); the show plays silently\n", why.c_str());
  }
  timer_thread_ = std::jthread([this](const std::stop_token& stop) { timer_thread_main(stop); });
}

void SdlHost::audio_callback(void* self, Uint8* stream, int bytes) {
  static_cast<SdlHost*>(self)->fill_audio(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

// The audio thread, with the ticks held off by SDL: music ticks at exact sample positions.
void SdlHost::fill_audio(std::int16_t* out, std::size_t count) {
  if (!audio_started_.load(std::memory_order_relaxed)) audio_started_.store(true, std::memory_order_release);
  sample_ticks_.render(
      *synth_, out, count,
      [this] {
        // Paused by the viewer, the synthesiser fades out and the ticks stand still.
        return music_running_.load(std::memory_order_relaxed) && !viewer_paused_.load(std::memory_order_relaxed);
      },
      [this] {
        if (sink_ != nullptr && sink_->music_tick()) chained_system_ticks_.fetch_add(1);
        music_ticks_delivered_.fetch_add(1, std::memory_order_release);
      });
}

// Without a sound device: the music ticks come from the clock, silently.
void SdlHost::timer_thread_main(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(timer_mutex_);
    if (!music_running_ || viewer_paused_) continue;
    const auto due = static_cast<std::int64_t>(static_cast<__int128>(monotonic_ns() - music_start_ns_) * pit_clock_hz /
                                               (2048LL * 1'000'000'000));
    while (music_ticks_done_ < due && music_running_) {
      ++music_ticks_done_;
      if (sink_ != nullptr && sink_->music_tick()) chained_system_ticks_.fetch_add(1);
      music_ticks_delivered_.fetch_add(1, std::memory_order_release);
    }
  }
}

void SdlHost::hold_ticks() {
  if (audio_) {
    SDL_LockAudioDevice(audio_.id());
  } else {
    timer_mutex_.lock();
  }
}

void SdlHost::release_ticks() {
  if (audio_) {
    SDL_UnlockAudioDevice(audio_.id());
  } else {
    timer_mutex_.unlock();
  }
}

// Called only from the player, with the ticks held off.
void SdlHost::set_divisor(std::uint16_t divisor) {
  if (synth_) synth_->set_divisor(divisor);
}

void SdlHost::set_speaker(bool on) {
  speaker_on_ = on;
  if (synth_ && !viewer_paused_.load(std::memory_order_relaxed)) synth_->set_speaker(on);
}

// Called with the ticks held off: by the player on the script's thread, or by the
// music tick on the tick thread when a tune runs out.
void SdlHost::set_music_ticks(bool running) {
  if (running == music_running_.load(std::memory_order_relaxed)) return;
  if (running) {
    // Reprogramming the timer restarts its count.
    sample_ticks_.restart();
    music_start_ns_ = monotonic_ns();
    music_ticks_done_ = 0;
  } else {
    // Before the flag: whoever sees the music stopped sees when (service relies on it).
    system_ticks_restart_ns_.store(monotonic_ns(), std::memory_order_relaxed);
  }
  music_running_.store(running, std::memory_order_release);
}

void SdlHost::window_closed() {
  // Once: the shutdown that follows may take more events from the closing window.
  if (closed_) return;
  closed_ = true;
  throw WindowClosed{};
}

void SdlHost::display_lost(const char* report) {
  if (display_lost_) return;
  display_lost_ = true;
  reported_fault_ = true;
  write_error(report);
  window_closed();
}

void SdlHost::save_screen() {
  if (screen_ == nullptr) return;
  // The first free number in the current directory; O_EXCL takes it even from another
  // copy of the program saving at the same moment.
  char name[32] = {};
  int fd = -1;
  for (int n = 1; n <= 9999 && fd < 0; ++n) {
    std::snprintf(name, sizeof name, "vespera-%04d.png", n);
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::fprintf(stderr, "vespera: cannot save the screen in the current directory: %s\n",
                 errno == EEXIST ? "vespera-0001.png to vespera-9999.png are all taken" : std::strerror(errno));
    return;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  const bool written = f != nullptr && encode_screen_png(f, *screen_);
  const bool closed = f != nullptr ? std::fclose(f) == 0 : ::close(fd) == 0;
  if (written && closed) {
    std::fprintf(stderr, "vespera: the screen is saved as %s\n", name);
  } else {
    ::unlink(name);
    std::fprintf(stderr, "vespera: cannot save the screen as %s: %s\n", name, std::strerror(errno));
  }
}

bool SdlHost::window_key(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const bool alt_enter = (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0;
  // Once per press, not again while the key repeats.
  if (sc == SDL_SCANCODE_F11 || alt_enter) {
    if (key.repeat == 0) video_.toggle_fullscreen();
    return true;
  }
  if (sc == SDL_SCANCODE_F12) {
    if (key.repeat == 0) save_screen();
    return true;
  }
  if (const auto pk = physical_key(sc)) {
    if (const auto step = scene_step_of(*pk)) {
      if (key.repeat == 0) {
        scene_step_ = step;
        step_pressed_ns_ = monotonic_ns();
      }
      return true;
    }
  }
  return false;
}

void SdlHost::take_scene_step() {
  const auto step = scene_step_;
  scene_step_.reset();
  if (step && on_scene_step) on_scene_step(*step);
}

void SdlHost::resume_pace(ClockUnits until_system_tick) {
  deadline_ = elapsed();
  next_system_tick_ = deadline_ + until_system_tick;
  system_ticks_restart_ns_.store(-1);
  chained_system_ticks_.store(0);
  next_present_ = 0;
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
  hold_ticks();
  viewer_paused_ = true;
  if (synth_) synth_->set_speaker(false);
  release_ticks();
  const std::int64_t began = monotonic_ns();
  bool close = false;
  const char* lost = nullptr;
  for (bool paused = true; paused;) {
    // The ways out that are not keys end the hold as promptly as they end the show.
    if (ending_signal_received()) close = true;
    lost = take_x11_failure();
    if (close || lost != nullptr) break;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 20) == 0) continue;
    switch (e.type) {
      case SDL_QUIT:
        close = true;
        paused = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          close = true;
          paused = false;
        } else {
          video_.handle_event(e);  // exposed or resized: drawn again below, as it stands
        }
        break;
      case SDL_KEYDOWN:
        if (!window_key(e.key) && e.key.repeat == 0) {
          const auto key = physical_key(e.key.keysym.scancode);
          paused = key && !ends_viewer_pause(*key);
        }
        if (scene_step_) paused = false;  // the show goes on at another scene
        break;
      default: video_.handle_event(e); break;
    }
    if (screen_ != nullptr && video_ready()) video_.present(*screen_);
  }
  // Everything that counts time goes on from where it stood.
  const std::int64_t held = monotonic_ns() - began;
  hold_ticks();
  start_ns_ += held;
  music_start_ns_ += held;
  if (std::int64_t restart = system_ticks_restart_ns_.load(); restart >= 0) {
    system_ticks_restart_ns_.compare_exchange_strong(restart, restart + held);
  }
  if (synth_) synth_->set_speaker(speaker_on_);
  viewer_paused_ = false;
  release_ticks();
  if (lost != nullptr) display_lost(lost);
  if (close) window_closed();
  take_scene_step();
}

int SdlHost::handle_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: window_closed(); return 0;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) window_closed();
      video_.handle_event(e);
      next_present_ = 0;
      return 0;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      video_.handle_event(e);
      next_present_ = 0;
      return 0;
    case SDL_KEYDOWN: {
      const SDL_Scancode sc = e.key.keysym.scancode;
      const Uint16 mod = e.key.keysym.mod;
      if (window_key(e.key)) {
        take_scene_step();
        return 0;
      }
      if (const auto key = physical_key(sc); key && e.key.repeat == 0 && is_viewer_pause(*key, modifiers(mod))) {
        hold_for_viewer_pause();
        return 0;
      }
      if (sink_ != nullptr) sink_->key_down();
      if (const auto key = physical_key(sc)) {
        if (const auto code = translate_key(*key, modifiers(mod))) queue_.push(*code);
      }
      return 1;
    }
    default: return 0;
  }
}

int SdlHost::service(bool force_pump) {
  if (ending_signal_received()) window_closed();
  if (const char* report = take_x11_failure()) display_lost(report);
  int delivered = 0;
  const ClockUnits now = elapsed();
  for (int n = chained_system_ticks_.exchange(0); n > 0; --n, ++delivered) {
    if (sink_ != nullptr) sink_->system_tick();
  }
  // Whether the music ticks run is read first, and when the system ticks restarted
  // second. A tune that ends on the tick thread writes the two the other way round
  // (the restart time, then the flag, released), so a cleared flag here comes with its
  // restart time. Read the restart time first and a tune ending between the reads
  // would pass for stopped with next_system_tick_ still at its time from before the
  // tune: the system ticks of the whole tune delivered at once, ending a pause early.
  const bool music_running = music_running_.load(std::memory_order_acquire);
  if (between_tick_reads) between_tick_reads();
  if (const std::int64_t restart = system_ticks_restart_ns_.exchange(-1); restart >= 0) {
    next_system_tick_ = units_from_ns(restart - start_ns_) + system_tick_units;
  }
  if (!music_running) {
    while (next_system_tick_ <= now) {
      next_system_tick_ += system_tick_units;
      ++delivered;
      if (sink_ != nullptr) sink_->system_tick();
    }
  }
  if (video_ready() && (force_pump || now - last_pump_ >= pump_interval)) {
    last_pump_ = now;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) delivered += handle_event(e);
    if (const char* report = take_x11_failure()) display_lost(report);
  }
  if (video_ready() && now >= next_present_) present();
  return delivered;
}

void SdlHost::charge(ClockUnits cost) {
  deadline_ += pace_.scale(cost);
  ClockUnits now = elapsed();
  if (deadline_ < now - real_time_max_lag) deadline_ = now - real_time_max_lag;
  service(false);
  // Sleep while the modelled PC would still be busy, keeping the window alive.
  while ((now = elapsed()) + min_sleep <= deadline_) {
    const ClockUnits until = std::min(deadline_, video_ready() ? next_present_ : deadline_);
    if (until > now) std::this_thread::sleep_for(std::chrono::nanoseconds(ns_from_units(until - now)));
    service(false);
  }
}

void SdlHost::deliver_due_events() {
  service(true);
  deadline_ = std::max(deadline_, elapsed());
}

void SdlHost::wait_for_event() {
  const std::uint64_t music_ticks_before = music_ticks_delivered_.load(std::memory_order_acquire);
  for (;;) {
    if (service(true) > 0) break;
    // The music ticks run on the tick thread: one of them having run counts too.
    if (music_ticks_delivered_.load(std::memory_order_acquire) != music_ticks_before) break;
    const ClockUnits now = elapsed();
    // While the music runs, its next tick may come at any moment: look again soon.
    ClockUnits until = music_running_.load(std::memory_order_relaxed) ? now : next_system_tick_;
    if (video_ready()) until = std::min(until, next_present_);
    const auto ms = static_cast<int>(std::clamp<std::int64_t>(ns_from_units(until - now) / 1'000'000, 1, 50));
    if (video_ready()) {
      SDL_WaitEventTimeout(nullptr, ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  }
  // Waiting is not work: the pace goes on from here.
  deadline_ = std::max(deadline_, elapsed());
}

std::optional<KeyCode> SdlHost::take_key() {
  service(false);
  return queue_.pop();
}

bool SdlHost::input_is_terminal() {
  switch (settings_.keys) {
    case KeySource::window: return true;
    case KeySource::standard_input: return false;
    case KeySource::automatic: break;
  }
  return isatty(STDIN_FILENO) == 1;
}
bool SdlHost::output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::optional<std::uint8_t> SdlHost::read_input_byte() {
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, 5);
    if (ready > 0) {
      std::uint8_t byte = 0;
      const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
    }
    service(false);  // keep the window alive while standard input is silent
  }
}

void SdlHost::show_final_screen(const ScreenState& screen) {
  const std::string text = text_screen_utf8(screen, colors_wanted());
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return;
  // A full disk or a reader that went away: the text is lost, and that is said.
  const int why = errno;
  reported_fault_ = true;
  write_error(std::string("vespera: the final text could not be written to standard output (") + std::strerror(why) +
              ")\n");
}

void SdlHost::write_error(const std::string& utf8) {
  std::fputs(utf8.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace vespera
