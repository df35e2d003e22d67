#include "platform/sdl/sdl_sound.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "base/guard_main.hpp"
#include "platform/sdl/monotonic_clock.hpp"
#include "platform/sdl/search_messages.hpp"

namespace vespera {

void SdlSound::open(bool mute, int volume_percent) {
  if (audio_ || timer_thread_.joinable()) return;
  // The sound is made at --volume, so that its samples stay exactly those; the sound
  // keys then scale it (made at full volume when --volume is 0, to leave room to rise).
  level_ = SoundLevel(volume_percent);
  made_percent_ = volume_percent > 0 ? volume_percent : 100;
  volume_gain_.store(level_.gain(made_percent_), std::memory_order_relaxed);
  // Muted, no device is looked for; the music ticks come from the clock, without a notice.
  if (!mute) {
    std::string why;
    quiet_alsa_search();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = audio_rate_hz;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 256;  // about 5 ms of latency
      want.callback = &SdlSound::audio_callback;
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
      synth_.emplace(audio_rate_, made_percent_);
      sample_ticks_ = SampleTicks(audio_rate_);
      SDL_PauseAudioDevice(audio_.id(), 0);
      // SDL's audio thread reads SDL's hints as it starts, unguarded, and the window's
      // set-up writes them: the window waits until that thread has filled a buffer.
      for (int ms = 0; ms < 200 && !audio_started_.load(std::memory_order_acquire); ++ms) {
        sleep_ms(1);
      }
      return;
    }
    report(player_program, "no sound device (" + why + "); the show plays silently");
  }
  timer_thread_ = std::jthread([this](const std::stop_token& stop) { timer_thread_main(stop); });
}

void SdlSound::audio_callback(void* self, Uint8* stream, int bytes) {
  static_cast<SdlSound*>(self)->fill_audio(reinterpret_cast<std::int16_t*>(stream),
                                           static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

// The audio thread, with the ticks held off by SDL: music ticks at exact sample positions.
void SdlSound::fill_audio(std::int16_t* out, std::size_t count) {
  if (!audio_started_.load(std::memory_order_relaxed)) audio_started_.store(true, std::memory_order_release);
  synth_->set_volume(volume_gain_.load(std::memory_order_relaxed));
  sample_ticks_.render(
      *synth_, out, count,
      [this] {
        // Paused by the viewer, the synthesiser fades out and the ticks stand still.
        return music_running_.load(std::memory_order_relaxed) && !viewer_paused_.load(std::memory_order_relaxed);
      },
      [this] { music_tick(); });
}

// Without a sound device: the music ticks come from the clock, silently.
void SdlSound::timer_thread_main(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    sleep_ms(1);
    std::lock_guard<std::mutex> lock(timer_mutex_);
    if (!music_running_ || viewer_paused_) continue;
    clock_ticks_.run_due(
        monotonic_ns(), [this] { return music_running_.load(std::memory_order_relaxed); }, [this] { music_tick(); });
  }
}

void SdlSound::hold() {
  if (audio_) {
    SDL_LockAudioDevice(audio_.id());
  } else {
    timer_mutex_.lock();
  }
}

void SdlSound::release() {
  if (audio_) {
    SDL_UnlockAudioDevice(audio_.id());
  } else {
    timer_mutex_.unlock();
  }
}

// Called only from the player, with the ticks held off.
void SdlSound::set_divisor(std::uint16_t divisor) {
  if (synth_) synth_->set_divisor(divisor);
}

void SdlSound::set_speaker(bool on) {
  speaker_on_ = on;
  if (synth_ && !viewer_paused_.load(std::memory_order_relaxed)) synth_->set_speaker(on);
}

// Called with the ticks held off: by the player on the script's thread, or by the
// music tick on the tick thread when a tune runs out.
void SdlSound::set_music_ticks(bool running) {
  if (running == music_running_.load(std::memory_order_relaxed)) return;
  if (running) {
    // Reprogramming the timer restarts its count.
    sample_ticks_.restart();
    clock_ticks_.restart(monotonic_ns());
  } else {
    // Before the flag: whoever sees the music stopped sees when (service relies on it).
    system_ticks_restart_ns_.store(monotonic_ns(), std::memory_order_relaxed);
  }
  music_running_.store(running, std::memory_order_release);
}

void SdlSound::music_tick() {
  if (sink_ != nullptr && sink_->music_tick()) chained_system_ticks_.fetch_add(1);
  music_ticks_delivered_.fetch_add(1, std::memory_order_release);
}

void SdlSound::press_sound_key(SoundKey key) {
  level_.press(key);
  volume_gain_.store(level_.gain(made_percent_), std::memory_order_relaxed);
}

void SdlSound::begin_viewer_pause() {
  hold();
  viewer_paused_ = true;
  if (synth_) synth_->set_speaker(false);
  release();
}

void SdlSound::end_viewer_pause(std::int64_t held_ns) {
  hold();
  clock_ticks_.hold(held_ns);
  if (std::int64_t restart = system_ticks_restart_ns_.load(); restart >= 0) {
    system_ticks_restart_ns_.compare_exchange_strong(restart, restart + held_ns);
  }
  if (synth_) synth_->set_speaker(speaker_on_);
  viewer_paused_ = false;
  release();
}

PacedHost::TimerState SdlSound::take_timer_state(const std::function<void()>& between_reads) {
  // Whether the music ticks run is read first, and when the system ticks restarted
  // second. A tune that ends on the tick thread writes the two the other way round
  // (the restart time, then the flag, released), so a cleared flag here comes with its
  // restart time. Read the restart time first and a tune ending between the reads
  // would pass for stopped with the next system tick still at its time from before the
  // tune: the system ticks of the whole tune delivered at once, ending a pause early.
  PacedHost::TimerState state;
  state.music_running = music_running_.load(std::memory_order_acquire);
  if (between_reads) between_reads();
  state.system_ticks_restarted_ns = system_ticks_restart_ns_.exchange(-1);
  return state;
}

}  // namespace vespera
